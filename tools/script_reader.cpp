/*
 * Reads a script much as the mariadb client reads one, and passes each statement it finds to emit_
 * as one NUL-terminated text. Pieces of lines from a LineSource are appended to text_, and
 * add_line walks each line: it drops comments, keeps the state of an open string or comment in
 * Input from one line to the next, runs client commands, and calls send at each delimiter. send
 * uses split_chunk when the delimiter is not ";". Three offsets into text_ share this work: base_
 * is where this input's space begins, start_ is where the pending statement begins, and write_ is
 * where its text ends; the unread rest of a line sits after write_ and is moved down as it is
 * read. read resets the offsets and must come first; source raises base_ above the sourcing line
 * for a nested read_input and restores all three afterwards.
 */
#include "script_reader.h"

#include "platform.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>

namespace sabrel {
namespace {

// compare takes at most prefix.size() bytes from `at`, so a prefix that runs past the text's end
// compares shorter and so counts as not found.
bool starts_with(std::string_view text, std::size_t at, std::string_view prefix) {
    return text.compare(at, prefix.size(), prefix) == 0;
}

// Only the first nine bytes are compared, with case ignored, so any text that opens with those
// letters counts, whatever follows them.
bool is_delimiter_command(std::string_view text) {
    return text.size() >= 9 && equal_ignoring_case(text.substr(0, 9), "delimiter");
}

// The client's own limit: a longer delimiter would be cut short without a word.
constexpr std::size_t kMaxDelimiter = 15;
// Counts the entries of open_files_, and read puts the top-level file there when it has a path, so
// that file takes one level.
constexpr std::size_t kMaxSourceDepth = 64;

// The argument of a command: the first word after it, or a quoted string,
// in which a backslash or a doubled quote escapes. Nothing when there is no
// argument or its quote is not closed.
std::optional<std::string> argument(std::string_view text) {
    // The command word is passed over first: a backslash and the one letter after it in the short
    // form, or else the run of bytes up to white space.
    std::size_t k = 0;
    while (k < text.size() && is_space(text[k])) ++k;
    const bool short_form = k < text.size() && text[k] == '\\';
    if (short_form) {
        k += 2;
    } else {
        while (k < text.size() && !is_space(text[k])) ++k;
    }
    while (k < text.size() && is_space(text[k])) ++k;
    // Only white space after the command word means there is no argument.
    if (k >= text.size()) return std::nullopt;
    char quote = 0;
    if (text[k] == '\'' || text[k] == '"' || text[k] == '`') quote = text[k++];
    std::string value;
    for (; k < text.size(); ++k) {
        const char c = text[k];
        const bool has_next = k + 1 < text.size();
        // In the short form a backslash escapes whatever follows it, even inside backticks or with
        // no quote at all. In the long form a backslash escapes except inside backticks, and a
        // doubled quote escapes inside its own quotes, so 'it''s' gives it's. A backslash that is
        // the last byte is kept as it is.
        const bool escaped = short_form
                                 ? c == '\\' && has_next
                                 : (c == '\\' && has_next && quote != '`') ||
                                       (quote && c == quote && has_next && text[k + 1] == quote);
        if (escaped) {
            value += text[++k];
        } else if (c == (quote ? quote : ' ')) {
            quote = 0;
            break;
        } else {
            value += c;
        }
    }
    // A value that is still waiting for its closing quote at the text's end gives nothing, and so
    // does an empty value such as ''.
    if (value.empty() || quote) return std::nullopt;
    return value;
}

// Each backtick in the name is doubled inside the outer pair, so a`b becomes `a``b`.
std::string quote_identifier(const std::string& name) {
    std::string quoted = "`";
    for (char c : name) {
        quoted += c;
        if (c == '`') quoted += '`';
    }
    return quoted + "`";
}

}  // namespace

Text::~Text() {
    std::free(data_);
}

// Needing 1001 bytes with 1000 held asks for 1500 bytes. If that fails, it asks for exactly 1001.
// When both fail, realloc leaves the old buffer in place, so the text and capacity_ stay as they
// were.
bool Text::reserve(std::size_t capacity) {
    if (capacity <= capacity_) return true;
    // Half again as much: with realloc, a large buffer's pages are moved,
    // not copied, so growing costs no second copy of the text.
    std::size_t grown = std::max(capacity, capacity_ + capacity_ / 2);
    void* data = std::realloc(data_, grown);
    if (!data && grown > capacity) data = std::realloc(data_, grown = capacity);
    if (!data) return false;
    data_ = static_cast<char*>(data);
    capacity_ = grown;
    return true;
}

bool Text::append(const char* bytes, std::size_t length) {
    // One byte more than the new size is reserved, so a single byte can later be written just past
    // the text without another check.
    if (!reserve(size_ + length + 1)) return false;
    if (length) std::memcpy(data_ + size_, bytes, length);
    size_ += length;
    return true;
}

// Gives at most one line, or the part of one that is left in the block, per call. complete tells
// the caller whether a line end was reached. The newline itself is never appended.
bool StreamLines::next(Text& text, bool& complete) {
    complete = false;
    if (begin_ == end_) {
        begin_ = 0;
        end_ = std::fread(block_.data(), 1, block_.size(), stream_);
        // Each block read is written whole to copy_ when there is one, before it is taken apart
        // into lines.
        if (copy_ && end_ > 0 && std::fwrite(block_.data(), 1, end_, copy_) != end_) {
            error_ = errno ? errno : EIO;
            return false;
        }
        // At the end of the input, true is returned only when a line without a newline was partly
        // given, so the caller counts that last line. An input ending in "\n" gives false here.
        if (end_ == 0) {
            if (std::ferror(stream_)) {
                error_ = errno ? errno : EIO;
                return false;
            }
            // The end of the input: the line so far, if any, ends here.
            complete = true;
            const bool mid_line = line_length_ > 0;
            line_length_ = 0;
            return mid_line;
        }
    }
    const char* start = block_.data() + begin_;
    const std::size_t left = end_ - begin_;
    const void* found = std::memchr(start, '\n', left);
    const std::size_t length = found ? static_cast<const char*>(found) - start : left;
    // The limit is on one line as a whole, across calls: kMaxStatement plus 1 MiB. Past it, the
    // reader reports EFBIG instead of growing text_.
    if (line_length_ + length > kMaxStatement + (std::size_t{1} << 20)) {
        error_ = EFBIG;
        return false;
    }
    if (!text.append(start, length)) {
        error_ = ENOMEM;
        return false;
    }
    begin_ += length;
    line_length_ += length;
    if (found) {
        ++begin_;
        // A "\r" before the "\n" goes with the line end.
        if (line_length_ > 0 && text.data()[text.size() - 1] == '\r') text.resize(text.size() - 1);
        line_length_ = 0;
        complete = true;
    }
    return true;
}

// No copy of a sourced file is made here: copy is set to null, and error gets the system's text
// for the failure.
std::FILE* SourceFiles::open(const std::string& path, std::FILE*& copy, std::string& error) {
    copy = nullptr;
    std::FILE* stream = std::fopen(path.c_str(), "rb");
    if (!stream) error = std::strerror(errno);
    return stream;
}

void SourceFiles::close(std::FILE* stream) {
    std::fclose(stream);
}

// The state one input carries from line to line. The line where a string or comment opened is kept
// so that an unclosed one can be reported where it began.
struct ScriptReader::Input {
    std::string name;
    long line = 0;
    char in_string = 0;  // the open quote
    long string_line = 0;
    bool in_comment = false;  // inside /* ... */
    long comment_line = 0;
};

// short_name is the letter that follows a backslash. takes_argument tells named_command whether
// text may follow the name, and tells add_line whether to pass over the rest up to the delimiter.
struct ScriptReader::Command {
    enum Id {
        ignored,
        charset,
        clear,
        connect,
        delimiter,
        go,
        quit,
        sandbox,
        source,
        system,
        use,
    };
    const char* name;
    char short_name;
    bool takes_argument;
    Id id;
};

namespace {

using Command = ScriptReader::Command;

// Commands marked ignored are accepted and do nothing. Long names are matched with case ignored,
// and 'q' serves both exit and quit.
const Command kCommands[] = {
    {"?", '?', true, Command::ignored},
    {"charset", 'C', true, Command::charset},
    {"clear", 'c', false, Command::clear},
    {"connect", 'r', true, Command::connect},
    {"delimiter", 'd', true, Command::delimiter},
    {"edit", 'e', false, Command::ignored},
    {"ego", 'G', false, Command::go},
    {"exit", 'q', false, Command::quit},
    {"go", 'g', false, Command::go},
    {"help", 'h', true, Command::ignored},
    {"nopager", 'n', false, Command::ignored},
    {"notee", 't', false, Command::ignored},
    {"nowarning", 'w', false, Command::ignored},
    {"pager", 'P', true, Command::ignored},
    {"print", 'p', false, Command::ignored},
    {"prompt", 'R', true, Command::ignored},
    {"quit", 'q', false, Command::quit},
    {"rehash", '#', false, Command::ignored},
    {"sandbox", '-', false, Command::sandbox},
    {"source", '.', true, Command::source},
    {"status", 's', false, Command::ignored},
    {"system", '!', true, Command::system},
    {"tee", 'T', true, Command::ignored},
    {"use", 'u', true, Command::use},
    {"warnings", 'W', false, Command::ignored},
};

// The first entry with that letter wins. Two entries share 'q', and both quit.
const Command* short_command(char name) {
    for (const Command& command : kCommands) {
        if (command.short_name == name) return &command;
    }
    return nullptr;
}

}  // namespace

// The top file's identity goes into open_files_, so a source command that names it is refused as a
// cycle. Only a failure gives false; quit_ tells a quit apart from the end of the input.
bool ScriptReader::read(LineSource& input, const std::string& name, const std::string& path) {
    // Each input the caller names starts afresh, but for the character set,
    // which the connection keeps.
    delimiter_ = ";";
    lexer_.set_delimiter(delimiter_);
    sandbox_ = false;
    text_.resize(0);
    base_ = start_ = write_ = 0;
    open_files_.clear();
    if (!path.empty()) open_files_.push_back(platform::file_identity(path));
    Input file;
    file.name = name;
    const Outcome outcome = read_input(input, file);
    quit_ = outcome == Outcome::quit;
    return outcome != Outcome::failed;
}

namespace {

// Bytes looked at past the current one, at most: "/*M!" and a delimiter.
constexpr std::size_t kLookahead = kMaxDelimiter + 1;

// Whether a line begins with the name of one of the client's commands: such a
// line is read whole before it is looked at.
bool begins_with_command(std::string_view text) {
    // The word is only the run of letters and '?', so "use_x" compares as "use". Such a line is
    // merely read whole here; named_command then decides whether it is a command.
    std::size_t k = 0;
    while (k < text.size() && is_space(text[k])) ++k;
    std::size_t end = k;
    while (end < text.size() &&
           (std::isalpha(static_cast<unsigned char>(text[end])) || text[end] == '?')) {
        ++end;
    }
    const std::string_view word = text.substr(k, end - k);
    for (const ScriptReader::Command& command : kCommands) {
        if (equal_ignoring_case(word, command.name)) return true;
    }
    return false;
}

}  // namespace

// When next fails, whether from a read error or the plain end of the input, the loop ends and
// complete is set. read_input then asks read_error which of the two it was.
bool ScriptReader::read_rest_of_line(LineSource& input, bool& complete) {
    while (!complete) {
        const std::size_t from = text_.size();
        if (!input.next(text_, complete)) break;
        if (std::memchr(text_.data() + from, '\0', text_.size() - from)) return false;
        // The limit is measured from start_, so it covers the pending statement as well as this
        // line.
        if (text_.size() - start_ > kMaxStatement) return false;
    }
    complete = true;
    return true;
}

// Each pass of the loop takes one line. A command line runs and is dropped from text_. Any other
// line goes through add_line, and its consumed bytes are then cut off at write_.
ScriptReader::Outcome ScriptReader::read_input(LineSource& input, Input& file) {
    Outcome outcome = Outcome::next;
    while (outcome == Outcome::next) {
        const std::size_t begin = text_.size();
        bool complete = false;
        if (!input.next(text_, complete)) break;
        ++file.line;
        // Enough of the line for the looks at its start.
        while (!complete && text_.size() - begin < kLookahead && input.next(text_, complete)) {
        }
        // Only the bytes added for this line are searched, so each byte is checked once.
        if (std::memchr(text_.data() + begin, '\0', text_.size() - begin)) {
            return fail(file, file.line, "a NUL byte, which no statement can carry");
        }
        std::size_t pos = begin;
        // On an input's first line, these three bytes at its start are passed over and never
        // become statement text.
        if (file.line == 1 && view(begin, text_.size()).substr(0, 3) == "\xEF\xBB\xBF") pos += 3;
        // A long-form command is taken alone on its line only between statements. Inside an open
        // string, an open comment or an unfinished statement, the same words are statement text.
        if (start_ == write_ && !file.in_comment && !file.in_string &&
            begins_with_command(view(pos, text_.size()))) {
            if (!read_rest_of_line(input, complete)) {
                return fail(file, file.line, "a NUL byte, or a line over 1 GiB");
            }
            if (const Command* command = named_command(view(pos, text_.size()))) {
                const std::string line(view(pos, text_.size()));  // running it may move text_
                // The command line leaves text_ before it runs, and continue skips the compaction
                // that add_line's text would need.
                text_.resize(begin);
                outcome = run(*command, line, file);
                continue;
            }
        }
        outcome = add_line(input, file, pos, complete);
        // compact(text_.size()) moves no line rest, only the pending statement down to base_;
        // resize(write_) then drops the bytes of the line that were read.
        compact(text_.size());
        text_.resize(write_);
    }
    if (outcome == Outcome::failed) return outcome;
    // A read error is reported against the line after the last one counted, the one that could not
    // be read.
    if (const int error = input.read_error()) {
        return fail(file, file.line + 1,
                    error == EFBIG ? "a line over 1 GiB, longer than any statement can be"
                                   : std::string("cannot read: ") + std::strerror(error));
    }
    if (file.in_string) {
        const char* kind = file.in_string == '`' ? "identifier" : "string";
        return fail(file, file.string_line,
                    std::string("unterminated ") + kind + " (" + file.in_string + "...)");
    }
    if (file.in_comment) return fail(file, file.comment_line, "unterminated comment (/*...)");
    // A statement left without a delimiter at the input's end is sent as it is. This also happens
    // after a quit from a short command in the middle of a line.
    return send(file) == Outcome::failed ? Outcome::failed : outcome;
}

// The statement so far moves down to the start of this input's space, and the
// line's unread rest, from `pos`, right after it; returns where that rest now
// begins. Each byte moves about once: a statement is moved when one before it
// on the same line was sent, and the rest is a few bytes.
std::size_t ScriptReader::compact(std::size_t pos) {
    // For example, with base_ 0, start_ 10, write_ 15, pos 40 and size 45: the five statement
    // bytes move to 0..5, the five rest bytes move to 5..10, the size becomes 10, and 5 is
    // returned.
    char* data = text_.data();
    const std::size_t length = write_ - start_;
    if (start_ > base_) {
        std::memmove(data + base_, data + start_, length);
        start_ = base_;
        write_ = base_ + length;
    }
    const std::size_t rest = text_.size() - pos;
    if (pos != write_) std::memmove(data + write_, data + pos, rest);
    text_.resize(write_ + rest);
    return write_;
}

ScriptReader::Outcome ScriptReader::add_line(LineSource& input, Input& file, std::size_t pos,
                                             bool complete) {
    // An empty line with no pending statement adds nothing at all, not even a line end.
    if (complete && pos == text_.size() && start_ == write_) return Outcome::next;
    bool need_space = false;
    bool in_executable_comment = false;
    bool dropped = false;            // the rest of the line is a comment
    // The start of the output written since the last delimiter, command or comment. At the end it
    // tells whether this line's own output is a DELIMITER command.
    std::size_t out_start = write_;  // this line's text since the last flush
    // This line's text goes on, from `from`; in place, or moved down over
    // what comments and commands took out.
    const auto put = [&](std::size_t from, std::size_t length) {
        if (write_ == start_) statement_line_ = file.line;
        if (write_ != from) std::memmove(text_.data() + write_, text_.data() + from, length);
        write_ += length;
    };
    for (;;) {
        std::size_t end = text_.size();
        // Short of the line's end, a few bytes stay unread for the looks ahead.
        std::size_t limit = complete ? end : end > pos + kLookahead ? end - kLookahead : pos;
        while (!dropped && pos < limit) {
            const char* data = text_.data();
            const auto at = [&](std::size_t k) { return k < end ? data[k] : '\0'; };
            const char c = data[pos];
            // Leading white space of a statement is never kept.
            if (write_ == start_ && is_space(c)) {
                ++pos;
                continue;
            }
            // After a comment closes, the fast path waits one byte, so the space that keeps words
            // apart can go in before that byte.
            if (!need_space) {  // a run that none of the rules below concerns
                // A whole string body, with its escapes, is taken at once only with a single-byte
                // character set. Otherwise a trail byte could pass for a backslash.
                const bool whole_string = file.in_string && lexer_.charset() == Charset::ascii_safe;
                const std::size_t run =
                    file.in_comment  ? lexer_.skip_comment(data, pos, limit)
                    : whole_string   ? lexer_.skip_string_body(data, pos, limit, file.in_string)
                    : file.in_string ? lexer_.skip_string(data, pos, limit, file.in_string)
                                     : lexer_.skip_text(data, pos, limit);
                if (run > pos) {
                    if (!file.in_comment) put(pos, run - pos);
                    pos = run;
                    continue;
                }
            }
            // A multi-byte character is taken whole, so a trail byte that equals a quote, a
            // backslash or the delimiter is never read as one.
            if (const std::size_t length = lexer_.multibyte_length(data, pos, end)) {
                if (!file.in_comment) put(pos, length);
                pos += length;
                continue;
            }
            if (!file.in_comment && c == '\\' && file.in_string != '`') {
                if (pos + 1 >= end) {  // a backslash that ends the line goes
                    pos = end;
                    break;
                }
                const char name = data[pos + 1];
                // Inside a string, the backslash and the byte it escapes are kept together, so an
                // escaped quote does not close the string.
                if (file.in_string || name == 'N') {  // \N is NULL
                    put(pos, 2);
                    pos += 2;
                    continue;
                }
                const Command* command = short_command(name);
                if (!command) {
                    return fail(file, file.line, std::string("unknown command '\\") + name + "'");
                }
                // A command's argument runs to the end of its line, at most.
                if (!complete && !read_rest_of_line(input, complete)) {
                    return fail(file, file.line, "a NUL byte, or a line over 1 GiB");
                }
                end = limit = text_.size();
                out_start = write_;
                const std::string text(view(pos, std::min(end, pos + (std::size_t{1} << 16))));
                const Outcome outcome = run(*command, text, file);
                if (outcome != Outcome::next) return outcome;
                // run may have grown text_, for example while reading a sourced file into it, so
                // the pointer is taken again.
                data = text_.data();
                ++pos;                          // at the command's letter
                if (command->takes_argument) {  // skip it, to the next delimiter
                    if (in_executable_comment) {
                        for (++pos; pos < end && !(data[pos] == '*' && at(pos + 1) == '/'); ++pos) {
                        }
                        --pos;
                    } else {
                        for (++pos; pos < end && !starts_with(view(0, end), pos, delimiter_);
                             ++pos) {
                        }
                        pos = pos >= end ? end - 1 : pos + delimiter_.size() - 1;
                    }
                }
                ++pos;
            } else if (!file.in_comment && !file.in_string && c == delimiter_[0] &&
                       starts_with(view(0, end), pos, delimiter_)) {
                pos += delimiter_.size();
                // A statement that is a long-form command is run instead of being sent. "use db;"
                // on one line is not taken whole by read_input, because it holds the delimiter,
                // but it is taken here as "use db".
                if (const Command* command = named_command(statement())) {
                    const std::string text(statement());  // the command, which is no statement
                    write_ = start_;
                    const Outcome outcome = run(*command, text, file);
                    if (outcome != Outcome::next) return outcome;
                } else if (send(file) == Outcome::failed) {
                    return Outcome::failed;
                }
                out_start = write_;
            } else if (!file.in_comment && !file.in_string &&
                       (c == '#' ||
                        (c == '-' && at(pos + 1) == '-' &&
                         (is_space(at(pos + 2)) || at(pos + 2) == '\0' || write_ == start_)))) {
                out_start = write_;
                dropped = true;  // a comment to the line end
            } else if (!file.in_string && c == '/' && at(pos + 1) == '*' &&
                       !(at(pos + 2) == '!' || (at(pos + 2) == 'M' && at(pos + 3) == '!'))) {
                pos += 2;
                if (!file.in_comment) file.comment_line = file.line;
                file.in_comment = true;
                out_start = write_;
            } else if (file.in_comment && !in_executable_comment && c == '*' &&
                       at(pos + 1) == '/') {
                pos += 2;
                file.in_comment = false;
                out_start = write_;
                need_space = true;
            } else {
                if (!file.in_string && c == '/' && at(pos + 1) == '*' && at(pos + 2) == '!') {
                    in_executable_comment = true;
                } else if (!file.in_string && in_executable_comment && c == '*' &&
                           at(pos + 1) == '/') {
                    in_executable_comment = false;
                }
                // The quote that opened the string closes it. A doubled quote closes the string
                // and opens it again at once, which leaves the same state.
                if (c == file.in_string) {
                    file.in_string = 0;
                } else if (!file.in_comment && !file.in_string &&
                           (c == '\'' || c == '"' || c == '`')) {
                    file.in_string = c;
                    file.string_line = file.line;
                }
                if (!file.in_comment) {
                    // A comment's place keeps words apart: a space, where
                    // the comment freed at least two bytes.
                    if (need_space && !is_space(c)) text_.data()[write_++] = ' ';
                    need_space = false;
                    put(pos, 1);
                }
                ++pos;
            }
        }
        // The size is checked after each stretch of the line, so a long line is stopped before it
        // is wholly read.
        if (write_ - start_ > kMaxStatement) {
            return fail(file, statement_line_,
                        "a statement over 1 GiB, more than any server takes (its "
                        "max_allowed_packet is at most 1 GiB)");
        }
        if (complete) break;
        // More of the line, after what is still needed of it.
        pos = compact(dropped ? text_.size() : pos);
        const std::size_t from = text_.size();
        if (!input.next(text_, complete)) {
            // On a read error, no line end is added and the statement stays as it is.
            if (input.read_error()) return Outcome::next;  // read_input reports it
            complete = true;
        }
        if (std::memchr(text_.data() + from, '\0', text_.size() - from)) {
            return fail(file, file.line, "a NUL byte, which no statement can carry");
        }
        // Bytes read after a "#" or "--" comment are cut off again at once; once the line is
        // complete, the loop ends with nothing more to read.
        if (dropped) text_.resize(from);
    }
    // No line end is added inside an open comment or when nothing is pending. The line end also
    // lets a statement that spans lines keep its words apart.
    if (write_ > start_ && !file.in_comment &&
        (!is_delimiter_command(view(out_start, write_)) || file.in_string)) {
        // A line that sets the delimiter after a statement on the same line
        // waits, as it is, for that statement's delimiter; others end in a
        // line end.
        if (!text_.reserve(write_ + 2)) return fail(file, file.line, "out of memory");
        // reserve(write_ + 2) leaves room for this byte and for the byte that send or emit writes
        // after it.
        text_.data()[write_++] = '\n';
        if (write_ > text_.size()) text_.resize(write_);
    }
    return Outcome::next;
}

// A long-form command that makes up all of `text`.
const ScriptReader::Command* ScriptReader::named_command(std::string_view text) const {
    // The name runs to the first space or tab, after leading white space.
    std::size_t start = 0;
    while (start < text.size() && is_space(text[start])) ++start;
    text.remove_prefix(start);
    std::size_t name_end = 0;
    while (name_end < text.size() && text[name_end] != ' ' && text[name_end] != '\t') ++name_end;
    const std::string_view name = text.substr(0, name_end);
    std::size_t k = name_end;
    while (k < text.size() && is_space(text[k])) ++k;
    const bool has_argument = k < text.size();
    for (const Command& command : kCommands) {
        if (!equal_ignoring_case(name, command.name)) continue;
        // Looked at only now: a statement's whole text may be long.
        if (text.find("\\g") != std::string_view::npos ||
            (text.find(delimiter_) != std::string_view::npos && !is_delimiter_command(text))) {
            return nullptr;  // the line is read character by character instead
        }
        // A command that takes no argument, but has text after its name, is not a command: "quit
        // now" is read as statement text. A command that takes one needs an argument that parses.
        if (!has_argument || (command.takes_argument && argument(text))) return &command;
    }
    return nullptr;
}

ScriptReader::Outcome ScriptReader::run(const Command& command, std::string_view text,
                                        Input& file) {
    const long line = file.line;
    switch (command.id) {
        case Command::ignored:
            return Outcome::next;
        case Command::clear:
            // The pending statement is dropped. Its bytes stay in text_ and are written over by
            // the next ones.
            write_ = start_;
            return Outcome::next;
        case Command::go:
            return send(file);
        case Command::quit:
            return Outcome::quit;
        case Command::sandbox:
            sandbox_ = true;
            return Outcome::next;
        case Command::system:
            return fail(file, line, "system (\\!) runs a program; sabrel-run never does");
        case Command::connect:
            return fail(file, line,
                        "connect (\\r) is not supported: every statement goes over the one "
                        "connection that SETTINGS names");
        case Command::source:
            return source(text, file);
        case Command::delimiter: {
            const auto value = argument(text);
            if (!value) return fail(file, line, "DELIMITER must be followed by a delimiter");
            if (value->find('\\') != std::string::npos) {
                return fail(file, line, "DELIMITER cannot contain a backslash");
            }
            if (value->size() > kMaxDelimiter) {
                return fail(
                    file, line,
                    "a delimiter is at most " + std::to_string(kMaxDelimiter) + " bytes long");
            }
            delimiter_ = *value;
            lexer_.set_delimiter(delimiter_);
            return Outcome::next;
        }
        case Command::use: {
            const auto name = argument(text);
            if (!name) return fail(file, line, "USE must be followed by a database name");
            // USE goes straight to emit_, outside text_ and the pending statement.
            const std::string use = "USE " + quote_identifier(*name);
            emit_(use.c_str(), use.size());
            return Outcome::next;
        }
        case Command::charset: {
            const auto name = argument(text);
            if (!name) return fail(file, line, "charset must be followed by a character set name");
            std::string lowered;
            for (char c : *name) {
                // Only ASCII letters, digits and underscores may appear in the name, so nothing
                // else can reach the SET NAMES text.
                if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) {
                    return fail(file, line, "'" + *name + "' is not a character set name");
                }
                lowered += ascii_lower(c);
            }
            if (lowered == "ucs2" || lowered.rfind("utf16", 0) == 0 || lowered == "utf32") {
                return fail(file, line,
                            "character sets of more than one byte per character, as " + *name +
                                ", cannot carry a script");
            }
            // Only these names change how bytes are read, with cp932 read as sjis. Every other
            // accepted name is read one byte at a time.
            lexer_.set_charset(lowered == "big5"                         ? Charset::big5
                               : lowered == "gbk"                        ? Charset::gbk
                               : lowered == "sjis" || lowered == "cp932" ? Charset::sjis
                                                                         : Charset::ascii_safe);
            const std::string set_names = "SET NAMES " + lowered;
            emit_(set_names.c_str(), set_names.size());
            return Outcome::next;
        }
    }
    return Outcome::next;
}

ScriptReader::Outcome ScriptReader::source(std::string_view text, Input& file) {
    const long line = file.line;
    // sandbox_ may be set by the script, and it is not cleared by read until the next input.
    if (sandbox_) return fail(file, line, "source is not allowed in sandbox mode");
    if (sources_refused_) return fail(file, line, "source is not allowed here");
    // A statement must not be pending, so the nested input can start at write_ and the offsets can
    // be restored as they were.
    if (write_ > start_) {
        return fail(file, line,
                    "source inside an unfinished statement (the mariadb client would drop "
                    "that statement)");
    }
    // The file name is everything after the first space, as the client reads it.
    std::size_t start = 0;
    while (start < text.size() && is_space(text[start])) ++start;
    // A file name without a space before it leaves nothing, and is refused below.
    std::size_t k = std::min(text.find(' ', start), text.size());
    while (k < text.size() && is_space(text[k])) ++k;
    std::size_t end = text.size();
    while (end > k && static_cast<unsigned char>(text[end - 1]) <= ' ') --end;
    std::string path(text.substr(k, end - k));
    if (path.empty()) return fail(file, line, "source must be followed by a file name");
    if (path.rfind("~/", 0) == 0) {
        // With HOME unset, "~/" stays in the path as it is.
        if (const char* home = std::getenv("HOME")) path = home + path.substr(1);
    }
    // The file's identity is compared with every open file, not only with its parent, so a longer
    // cycle such as a to b to a is refused as well.
    const std::string id = platform::file_identity(path);
    for (const std::string& open : open_files_) {
        if (open == id) return fail(file, line, "'" + path + "' sources itself");
    }
    if (open_files_.size() >= kMaxSourceDepth) {
        return fail(file, line,
                    "sources nest more than " + std::to_string(kMaxSourceDepth) + " deep");
    }
    std::string error;
    std::FILE* copy = nullptr;
    std::FILE* stream = files_->open(path, copy, error);
    if (!stream) return fail(file, line, "cannot open '" + path + "': " + error);
    open_files_.push_back(id);
    const bool saved_sandbox = sandbox_;
    // The sourced file's lines go above the line that sources it.
    const std::size_t saved_size = text_.size(), saved_base = base_, saved_start = start_;
    base_ = start_ = write_ = saved_size;
    StreamLines lines(stream, copy);
    Input nested;
    nested.name = path;
    const Outcome outcome = read_input(lines, nested);
    files_->close(stream);
    // Dropping everything the nested input left restores the sourcing line's bytes as they were.
    // start_ and write_ are equal again, because nothing was pending.
    text_.resize(saved_size);
    base_ = saved_base;
    start_ = write_ = saved_start;
    open_files_.pop_back();
    // A sandbox command inside the sourced file lasts only to that file's end.
    sandbox_ = saved_sandbox;
    // exit or quit in a sourced file ends only that file
    return outcome == Outcome::failed ? outcome : Outcome::next;
}

void ScriptReader::emit(std::size_t begin, std::size_t end) {
    // The NUL goes on the byte just past the statement. That byte is spare room, or a delimiter or
    // white space that is not part of the text.
    text_.data()[end] = '\0';
    emit_(text_.data() + begin, end - begin);
}

ScriptReader::Outcome ScriptReader::send(const Input& file) {
    const char* data = text_.data();
    // Bytes up to ' ' are trimmed at both ends, including control bytes as well as white space.
    std::size_t first = start_, last = write_;
    while (first < last && static_cast<unsigned char>(data[first]) <= ' ') ++first;
    while (last > first && static_cast<unsigned char>(data[last - 1]) <= ' ') --last;
    Outcome outcome = Outcome::next;
    // With the ";" delimiter, a ";" outside quotes has already ended the statement, so it is sent
    // as one text.
    if (first < last && delimiter_ == ";") {
        emit(first, last);  // one statement: a ";" outside quotes ended it
    } else if (first < last) {
        const ChunkSplit split = split_chunk({data + first, last - first});
        // An unclear split fails, but start_ still moves on below.
        if (split.unclear) {
            outcome = fail(file, statement_line_,
                           "this text between two delimiters holds a compound statement (a "
                           "routine, trigger, event or block) with more text after its body, and "
                           "where the body ends cannot be told without parsing it; give each "
                           "statement its own delimiter");
        } else if (split.statements.size() == 1) {
            emit(first, last);  // one statement: sent as the client sends it
        } else {
            // Each piece's NUL lands on the ";" or space after it, which no later piece holds, so
            // sending in order leaves the later pieces whole.
            for (const auto& [begin, end] : split.statements) emit(first + begin, first + end);
        }
    }
    // The next statement begins after the NUL that ended this one.
    if (!text_.reserve(write_ + 2)) return fail(file, file.line, "out of memory");
    // This happens even when nothing was sent, for example when only white space was pending.
    start_ = write_ = write_ + 1;
    if (write_ > text_.size()) text_.resize(write_);
    return outcome;
}

// Every failure goes through here, with the name of the input where it happened and the line it
// names.
ScriptReader::Outcome ScriptReader::fail(const Input& file, long line, std::string message) {
    error_ = {file.name, line, std::move(message)};
    return Outcome::failed;
}

}  // namespace sabrel
