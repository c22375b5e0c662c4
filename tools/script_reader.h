// Reads SQL scripts the way the mariadb command-line client reads them in
// batch mode (a script on its standard input, or a file it sources), so that a
// script runs the same through either.
#pragma once

#include "script_lexer.h"

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace sabrel {

// Text that grows by realloc: a large statement's buffer then moves its pages
// rather than copying them, and never holds two copies of the statement.
class Text {
  public:
    Text() = default;
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;
    ~Text();

    char* data() { return data_; }
    std::size_t size() const { return size_; }
    // False when memory ran out; the text is then as it was.
    bool reserve(std::size_t capacity);
    bool append(const char* bytes, std::size_t length);
    void resize(std::size_t size) { size_ = size; }  // within the capacity

  private:
    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// The lines of an input, without their line ends; a "\r" before a "\n" goes
// with the line end.
class LineSource {
  public:
    virtual ~LineSource() = default;
    // Appends more of a line to `text`, a block at most, and sets `complete`
    // when the line ended (its line end is not appended). False at the end of
    // the input, when no line begins, or on a read error.
    virtual bool next(Text& text, bool& complete) = 0;
    // After next() returned false: the errno of a read error, or 0 at the end.
    virtual int read_error() const { return 0; }
};

// An open stream, read in large blocks; the stream stays the caller's. A line
// longer than any statement can be (1 GiB) is a read error (EFBIG): it is
// not held whole. With `copy`, every block read is written there too, so that
// what can be read only once (standard input, a pipe) can be read again; a
// failed write is a read error.
class StreamLines final : public LineSource {
  public:
    explicit StreamLines(std::FILE* stream, std::FILE* copy = nullptr)
        : stream_(stream), copy_(copy) {}
    bool next(Text& text, bool& complete) override;
    int read_error() const override { return error_; }

  private:
    std::FILE* stream_;
    std::FILE* copy_;
    std::vector<char> block_ = std::vector<char>(std::size_t{1} << 20);
    std::size_t begin_ = 0, end_ = 0;
    std::size_t line_length_ = 0;  // of the line so far
    int error_ = 0;
};

// How the reader opens the files that scripts source: by default fopen and
// fclose; a caller that reads its input twice may keep a copy of what it can
// read only once (a pipe, a FIFO, a device).
class SourceFiles {
  public:
    virtual ~SourceFiles() = default;
    // The open file, or null with `error` set. When `copy` is set, what is
    // read of the file is written there as well (see StreamLines).
    virtual std::FILE* open(const std::string& path, std::FILE*& copy, std::string& error);
    virtual void close(std::FILE* stream);
};

// No statement can reach a server beyond this: max_allowed_packet's ceiling.
constexpr std::size_t kMaxStatement = std::size_t{1} << 30;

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
// - A chunk, the text between two delimiters, that holds several statements
//   is sent as the statements the server would run one by one (see
//   split_chunk); the client sends it whole, to a server that then runs it in
//   its multi-statement mode, which the library does not ask for.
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
// source that cannot be read, sources that nest into themselves, source in
// the middle of a statement (the client would drop that statement), a
// statement over 1 GiB, and a chunk whose compound body is followed by more
// text.
class ScriptReader {
  public:
    // Each statement, as bytes that a NUL ends; valid during the call.
    using Emit = std::function<void(const char* statement, std::size_t length)>;
    explicit ScriptReader(Emit emit) : emit_(std::move(emit)) {}

    // Reads one input to its end, or to exit or quit. Each starts with the
    // delimiter ";" and out of sandbox mode; a charset command holds for the
    // inputs after it too, as it does for the connection. `name` is for messages;
    // `path`, when the input is a file, lets a source of that file show as a
    // cycle. False on an error: then error() tells what and where.
    bool read(LineSource& input, const std::string& name, const std::string& path = {});

    // From now on, source is an error: for readers of untrusted text.
    void refuse_sources() { sources_refused_ = true; }
    // Sourced files are opened through `files` (which must outlive the reader).
    void open_sources_with(SourceFiles& files) { files_ = &files; }

    // An exit or quit ended the last input: no later input is to be read.
    bool quit() const { return quit_; }
    const ScriptError& error() const { return error_; }

    struct Command;  // one of the client's commands

  private:
    struct Input;
    enum class Outcome { next, quit, failed };

    Outcome read_input(LineSource& input, Input& file);
    Outcome add_line(LineSource& input, Input& file, std::size_t pos, bool complete);
    bool read_rest_of_line(LineSource& input, bool& complete);
    std::size_t compact(std::size_t pos);
    const Command* named_command(std::string_view text) const;
    Outcome run(const Command& command, std::string_view text, Input& file);
    Outcome source(std::string_view text, Input& file);
    Outcome send(const Input& file);
    void emit(std::size_t begin, std::size_t end);
    std::string_view view(std::size_t begin, std::size_t end) {
        return {text_.data() + begin, end - begin};
    }
    std::string_view statement() { return view(start_, write_); }
    Outcome fail(const Input& file, long line, std::string message);

    Emit emit_;
    // Every input's lines go into text_, where they are read and made into
    // statements in place: the statement so far is text_[start_, write_).
    Text text_;
    std::size_t base_ = 0;  // where the input being read may begin to write
    std::size_t start_ = 0;
    std::size_t write_ = 0;
    long statement_line_ = 0;  // where the statement so far began, for messages
    std::string delimiter_ = ";";
    Lexer lexer_;
    bool sandbox_ = false;
    bool sources_refused_ = false;
    bool quit_ = false;
    std::vector<std::string> open_files_;  // the chain of sources, to catch cycles
    SourceFiles default_files_;
    SourceFiles* files_ = &default_files_;
    ScriptError error_;
};

}  // namespace sabrel
