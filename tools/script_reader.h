// Reads SQL scripts the way the mariadb command-line client reads them in
// batch mode (a script on its standard input, or a file it sources), so that a
// script runs the same through either.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace sabrel {

// The lines of an input, without their line ends; a "\r" before a "\n" goes
// with the line end.
class LineSource {
  public:
    virtual ~LineSource() = default;
    // The next line; false at the end of the input or on a read error.
    virtual bool next(std::string& line) = 0;
    // After next() returned false: the errno of a read error, or 0 at the end.
    virtual int read_error() const { return 0; }
};

// An open stream, read in large blocks; the stream stays the caller's.
class StreamLines final : public LineSource {
  public:
    explicit StreamLines(std::FILE* stream) : stream_(stream) {}
    bool next(std::string& line) override;
    int read_error() const override { return error_; }

  private:
    std::FILE* stream_;
    std::vector<char> block_ = std::vector<char>(1 << 16);
    std::size_t begin_ = 0, end_ = 0;
    int error_ = 0;
};

struct ScriptError {
    std::string file;
    long line = 0;
    std::string message;
};

// Splits inputs into statements for the server and carries out the client's
// own commands. The rules, as the mariadb client follows them:
//
// Statements
// - A statement ends at the delimiter (";" at the start of each input) outside
//   quotes and comments, and at the end of the input.
// - '...', "..." and `...` quote; in the first two a backslash takes the next
//   character with it.
// - Comments are dropped: "#" and "-- " (two dashes and white space or the
//   line end; at the start of a statement any "--") to the line end, and
//   /* ... */, after which a space keeps words apart.
//   Executable comments /*! ... */ and /*M! ... */ are statement text.
// - Statements lose leading and trailing white space; empty ones are skipped.
//   A UTF-8 byte order mark at the start of an input is dropped.
//
// Client commands: the long form ("delimiter //") makes up a whole line that
// starts a statement, or a whole statement ("use db;"); the short form ("\d
// //") works anywhere outside quotes and comments, and its argument runs to
// the next delimiter on its line.
// - delimiter, \d: sets the delimiter (quotes around it are dropped).
// - use, \u: becomes the statement USE `db`.
// - source, \.: reads the named file, relative to the working directory, in
//   place; the delimiter it leaves stays. exit or quit in it ends only it.
// - go, \g, ego, \G: end the statement.  clear, \c: drop the statement so far.
// - exit, quit, \q: end the input (the statement so far is still sent).
// - charset, \C: becomes SET NAMES; the reader then takes big5, cp932, gbk
//   and sjis characters whole.
// - sandbox, \-: from then on, source is refused.
// - help, \h, ?, edit, \e, nopager, \n, notee, \t, nowarning, \w, pager, \P,
//   print, \p, prompt, \R, rehash, \#, status, \s, tee, \T, warnings, \W:
//   they are about the client's screen and output files, and are ignored.
// - system, \!, connect, \r: refused (see error below).
// Anything else after a backslash outside quotes, except \N, is an error.
//
// Errors stop the reading; what was handed on must then not be sent: an
// unterminated quote or /* comment at the end of an input, a NUL byte, a
// command without its argument, an unknown command, system and connect, a
// source that cannot be read, sources that nest into themselves, and source
// in the middle of a statement (the client would drop that statement).
class ScriptReader {
  public:
    using Emit = std::function<void(const std::string& statement)>;
    explicit ScriptReader(Emit emit) : emit_(std::move(emit)) {}

    // Reads one input to its end, or to exit or quit. Each starts with the
    // delimiter ";" and out of sandbox mode; a charset command holds for the
    // inputs after it too, as it does for the connection. `name` is for messages;
    // `path`, when the input is a file, lets a source of that file show as a
    // cycle. False on an error: then error() tells what and where.
    bool read(LineSource& input, const std::string& name, const std::string& path = {});

    // From now on, source is an error: for readers of untrusted text.
    void refuse_sources() { sources_refused_ = true; }

    // An exit or quit ended the last input: no later input is to be read.
    bool quit() const { return quit_; }
    const ScriptError& error() const { return error_; }

    struct Command;  // one of the client's commands

  private:
    struct Input;
    enum class Outcome { next, quit, failed };

    Outcome read_input(LineSource& input, Input& file);
    Outcome add_line(const std::string& line, Input& file);
    const Command* named_command(std::string_view text) const;
    Outcome run(const Command& command, std::string_view text, Input& file);
    Outcome source(std::string_view text, Input& file);
    std::size_t multibyte_length(std::string_view line, std::size_t at) const;
    void send();
    Outcome fail(const Input& file, long line, std::string message);

    Emit emit_;
    std::string statement_;  // the statement so far
    std::string delimiter_ = ";";
    enum class Charset { ascii_safe, big5, gbk, sjis } charset_ = Charset::ascii_safe;
    bool sandbox_ = false;
    bool sources_refused_ = false;
    bool quit_ = false;
    std::vector<std::string> open_files_;  // the chain of sources, to catch cycles
    ScriptError error_;
};

}  // namespace sabrel
