// Sends a few statements through Sabrel, then shows what a failed connect
// looks like from C#.
//
// usage: mono example.exe SETTINGS PORT TABLE
using System;

static class Example
{
    static int Main(string[] args)
    {
        string settings = args[0], table = args[2];
        int port = int.Parse(args[1]);

        using (var db = new Sabrel.Connection(settings, port))
        {
            db.Execute("INSERT INTO " + table + " VALUES (1, 'zażółć')");
            db.Execute("SELECT * FROM " + table);  // rows are read and dropped
            db.Execute("INSERT INTO " + table + " VALUES (2, 'gęślą')");
        }

        string[] f = settings.Split('#');
        try
        {
            new Sabrel.Connection(f[0] + "#" + f[1] + "#not-" + f[2] + "#" + f[3], port);
        }
        catch (Sabrel.SabrelException error)
        {
            Console.WriteLine("a failed connect throws SabrelException: " + error.Message);
            return 0;
        }
        Console.Error.WriteLine("a connect with a wrong password did not throw");
        return 1;
    }
}
