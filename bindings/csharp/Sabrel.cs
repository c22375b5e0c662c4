// Sabrel for C# hosts (.NET, Mono): P/Invoke over the library's four exports,
// under a small IDisposable wrapper. The contract of each export is in
// include/sabrel.h.
//
//     using (var db = new Sabrel.Connection("127.0.0.1#app#secret#shop", 3306))
//         db.Execute("INSERT INTO visits (page) VALUES ('home')");
//
// The library is found as "Sabrel": Sabrel.dll beside the program on Windows
// (libmariadb.dll beside it, same bitness), libSabrel.so on the library path
// elsewhere.
using System;
using System.Runtime.InteropServices;
using System.Text;

namespace Sabrel
{
    internal static class NativeMethods
    {
        private const string Library = "Sabrel";

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern double sbMySQL_Init();

        // byte[] is passed as a pointer to the array itself; the library
        // only reads it.
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern double sbMySQL_Polacz(double handle, byte[] settings, int port);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern int sbMySQL_WyslijZapytanie(double handle, byte[] statement);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern double sbMySQL_Free(double handle);
    }

    public class SabrelException : Exception
    {
        public SabrelException(string message) : base(message) { }
    }

    /// <summary>One connection handle: made by the constructor, ended by Dispose.</summary>
    public sealed class Connection : IDisposable
    {
        private double handle;

        public Connection(string settings, int port)
        {
            handle = NativeMethods.sbMySQL_Init();
            if (handle == 0.0)
                throw new SabrelException("the client library could not make a connection object");
            if (NativeMethods.sbMySQL_Polacz(handle, Text(settings), port) == 0.0)
            {
                Dispose();
                string host = settings.Split('#')[0];
                throw new SabrelException("could not connect to " + host + ":" + port +
                    " (the library reports no reason: check the settings and the server)");
            }
        }

        /// <summary>Sends one statement. Nothing comes back, also when it failed.</summary>
        public void Execute(string statement)
        {
            if (handle == 0.0) throw new ObjectDisposedException("Sabrel.Connection");
            NativeMethods.sbMySQL_WyslijZapytanie(handle, Text(statement));
        }

        public void Dispose()
        {
            if (handle != 0.0) NativeMethods.sbMySQL_Free(handle);
            handle = 0.0;
        }

        // NUL-terminated UTF-8, as the library reads its strings.
        private static byte[] Text(string text)
        {
            return Encoding.UTF8.GetBytes(text + "\0");
        }
    }
}
