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

// White space as the client's character sets see it.
bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t k = 0; k < a.size(); ++k) {
        if (lower(a[k]) != lower(b[k])) return false;
    }
    return true;
}

bool starts_with(std::string_view text, std::size_t at, std::string_view prefix) {
    return text.compare(at, prefix.size(), prefix) == 0;
}

bool is_delimiter_command(std::string_view text) {
    return text.size() >= 9 && equal_ignoring_case(text.substr(0, 9), "delimiter");
}

// The client's own limit: a longer delimiter would be cut short without a word.
constexpr std::size_t kMaxDelimiter = 15;
constexpr std::size_t kMaxSourceDepth = 64;

// The argument of a command: the first word after it, or a quoted string,
// in which a backslash or a doubled quote escapes. Nothing when there is no
// argument or its quote is not closed.
std::optional<std::string> argument(std::string_view text) {
    std::size_t k = 0;
    while (k < text.size() && is_space(text[k])) ++k;
    const bool short_form = k < text.size() && text[k] == '\\';
    if (short_form) {
        k += 2;
    } else {
        while (k < text.size() && !is_space(text[k])) ++k;
    }
    while (k < text.size() && is_space(text[k])) ++k;
    if (k >= text.size()) return std::nullopt;
    char quote = 0;
    if (text[k] == '\'' || text[k] == '"' || text[k] == '`') quote = text[k++];
    std::string value;
    for (; k < text.size(); ++k) {
        const char c = text[k];
        const bool has_next = k + 1 < text.size();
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
    if (value.empty() || quote) return std::nullopt;
    return value;
}

std::string quote_identifier(const std::string& name) {
    std::string quoted = "`";
    for (char c : name) {
        quoted += c;
        if (c == '`') quoted += '`';
    }
    return quoted + "`";
}

}  // namespace

bool StreamLines::next(std::string& line) {
    line.clear();
    bool any = false;
    for (;;) {
        if (begin_ == end_) {
            begin_ = 0;
            end_ = std::fread(block_.data(), 1, block_.size(), stream_);
            if (end_ == 0) {
                if (std::ferror(stream_)) {
                    error_ = errno ? errno : EIO;
                    return false;
                }
                return any;
            }
        }
        any = true;
        const char* start = block_.data() + begin_;
        const std::size_t left = end_ - begin_;
        const void* found = std::memchr(start, '\n', left);
        if (!found) {
            // A NUL byte ends the line early: it is an error to the reader,
            // and no line of a binary file (/dev/zero) has to be held whole.
            const void* nul = std::memchr(start, '\0', left);
            const std::size_t length = nul ? static_cast<const char*>(nul) - start + 1 : left;
            line.append(start, length);
            begin_ += length;
            if (nul) return true;
            continue;
        }
        const std::size_t length = static_cast<const char*>(found) - start;
        line.append(start, length);
        begin_ += length + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return true;
    }
}

struct ScriptReader::Input {
    std::string name;
    long line = 0;
    char in_string = 0;  // the open quote
    long string_line = 0;
    bool in_comment = false;  // inside /* ... */
    long comment_line = 0;
};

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

const Command* short_command(char name) {
    for (const Command& command : kCommands) {
        if (command.short_name == name) return &command;
    }
    return nullptr;
}

}  // namespace

bool ScriptReader::read(LineSource& input, const std::string& name, const std::string& path) {
    // Each input the caller names starts afresh, but for the character set,
    // which the connection keeps.
    delimiter_ = ";";
    sandbox_ = false;
    statement_.clear();
    open_files_.clear();
    if (!path.empty()) open_files_.push_back(platform::file_identity(path));
    Input file;
    file.name = name;
    const Outcome outcome = read_input(input, file);
    quit_ = outcome == Outcome::quit;
    return outcome != Outcome::failed;
}

ScriptReader::Outcome ScriptReader::read_input(LineSource& input, Input& file) {
    std::string line;
    Outcome outcome = Outcome::next;
    while (outcome == Outcome::next && input.next(line)) {
        ++file.line;
        if (file.line == 1 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
        if (line.find('\0') != std::string::npos) {
            return fail(file, file.line, "a NUL byte, which no statement can carry");
        }
        const Command* command = nullptr;
        if (statement_.empty() && !file.in_comment && !file.in_string) {
            command = named_command(line);
        }
        outcome = command ? run(*command, line, file) : add_line(line, file);
    }
    if (outcome == Outcome::failed) return outcome;
    if (const int error = input.read_error()) {
        return fail(file, file.line + 1, std::string("cannot read: ") + std::strerror(error));
    }
    if (file.in_string) {
        const char* kind = file.in_string == '`' ? "identifier" : "string";
        return fail(file, file.string_line,
                    std::string("unterminated ") + kind + " (" + file.in_string + "...)");
    }
    if (file.in_comment) return fail(file, file.comment_line, "unterminated comment (/*...)");
    send();
    return outcome;
}

ScriptReader::Outcome ScriptReader::add_line(const std::string& line, Input& file) {
    if (line.empty() && statement_.empty()) return Outcome::next;
    std::string out;  // this line's text, not yet in statement_
    bool need_space = false;
    bool in_executable_comment = false;
    const std::size_t end = line.size();
    const auto at = [&](std::size_t k) { return k < end ? line[k] : '\0'; };
    const auto flush = [&] {
        statement_ += out;
        out.clear();
    };
    for (std::size_t pos = 0; pos < end; ++pos) {
        char c = line[pos];
        if (is_space(c) && out.empty() && statement_.empty()) continue;
        if (const std::size_t length = multibyte_length(line, pos)) {
            if (!file.in_comment) out.append(line, pos, length);
            pos += length - 1;
            continue;
        }
        if (!file.in_comment && c == '\\' && file.in_string != '`') {
            c = at(++pos);
            if (pos >= end) break;
            if (file.in_string || c == 'N') {  // \N is NULL
                out += '\\';
                out += c;
                continue;
            }
            const Command* command = short_command(c);
            if (!command) {
                return fail(file, file.line, std::string("unknown command '\\") + c + "'");
            }
            flush();
            const Outcome outcome = run(*command, std::string_view(line).substr(pos - 1), file);
            if (outcome != Outcome::next) return outcome;
            if (command->takes_argument) {  // skip it, to the next delimiter
                if (in_executable_comment) {
                    for (++pos; pos < end && !(line[pos] == '*' && at(pos + 1) == '/'); ++pos) {
                    }
                    --pos;
                } else {
                    for (++pos; pos < end && !starts_with(line, pos, delimiter_); ++pos) {
                    }
                    pos = pos >= end ? end - 1 : pos + delimiter_.size() - 1;
                }
            }
        } else if (!file.in_comment && !file.in_string && starts_with(line, pos, delimiter_)) {
            pos += delimiter_.size() - 1;
            flush();
            if (const Command* command = named_command(statement_)) {
                std::string text;  // the command, which is no statement
                text.swap(statement_);
                const Outcome outcome = run(*command, text, file);
                if (outcome != Outcome::next) return outcome;
            } else {
                send();
            }
        } else if (!file.in_comment && !file.in_string &&
                   (c == '#' || (c == '-' && at(pos + 1) == '-' &&
                                 (is_space(at(pos + 2)) || at(pos + 2) == '\0' ||
                                  (statement_.empty() && out.empty()))))) {
            flush();
            break;  // a comment to the line end
        } else if (!file.in_string && c == '/' && at(pos + 1) == '*' &&
                   !(at(pos + 2) == '!' || (at(pos + 2) == 'M' && at(pos + 3) == '!'))) {
            ++pos;
            if (!file.in_comment) file.comment_line = file.line;
            file.in_comment = true;
            flush();
        } else if (file.in_comment && !in_executable_comment && c == '*' && at(pos + 1) == '/') {
            ++pos;
            file.in_comment = false;
            flush();
            need_space = true;
        } else {
            if (!file.in_string && c == '/' && at(pos + 1) == '*' && at(pos + 2) == '!') {
                in_executable_comment = true;
            } else if (!file.in_string && in_executable_comment && c == '*' && at(pos + 1) == '/') {
                in_executable_comment = false;
            }
            if (c == file.in_string) {
                file.in_string = 0;
            } else if (!file.in_comment && !file.in_string && (c == '\'' || c == '"' || c == '`')) {
                file.in_string = c;
                file.string_line = file.line;
            }
            if (!file.in_comment) {
                if (need_space && !is_space(c)) out += ' ';
                need_space = false;
                out += c;
            }
        }
    }
    if (!out.empty() || !statement_.empty()) {
        // A line that sets the delimiter after a statement on the same line
        // waits, as it is, for that statement's delimiter.
        if (!is_delimiter_command(out) || file.in_string || file.in_comment) out += '\n';
        if (!file.in_comment) statement_ += out;
    }
    return Outcome::next;
}

// A long-form command that makes up all of `text`.
const ScriptReader::Command* ScriptReader::named_command(std::string_view text) const {
    std::size_t start = 0;
    while (start < text.size() && is_space(text[start])) ++start;
    text.remove_prefix(start);
    if (text.find("\\g") != std::string_view::npos ||
        (text.find(delimiter_) != std::string_view::npos && !is_delimiter_command(text))) {
        return nullptr;  // the line is read character by character instead
    }
    const std::size_t name_end = std::min(text.find(' '), text.find('\t'));
    std::string_view name = text.substr(0, name_end);
    bool has_argument = false;
    if (name_end != std::string_view::npos) {
        std::size_t k = name_end;
        while (k < text.size() && is_space(text[k])) ++k;
        has_argument = k < text.size();
    }
    for (const Command& command : kCommands) {
        if (equal_ignoring_case(name, command.name) &&
            (!has_argument || (command.takes_argument && argument(text)))) {
            return &command;
        }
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
            statement_.clear();
            return Outcome::next;
        case Command::go:
            send();
            return Outcome::next;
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
            return Outcome::next;
        }
        case Command::use: {
            const auto name = argument(text);
            if (!name) return fail(file, line, "USE must be followed by a database name");
            emit_("USE " + quote_identifier(*name));
            return Outcome::next;
        }
        case Command::charset: {
            const auto name = argument(text);
            if (!name) return fail(file, line, "charset must be followed by a character set name");
            std::string lowered;
            for (char c : *name) {
                if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) {
                    return fail(file, line, "'" + *name + "' is not a character set name");
                }
                lowered += lower(c);
            }
            if (lowered == "ucs2" || lowered.rfind("utf16", 0) == 0 || lowered == "utf32") {
                return fail(file, line,
                            "character sets of more than one byte per character, as " + *name +
                                ", cannot carry a script");
            }
            charset_ = lowered == "big5"                         ? Charset::big5
                       : lowered == "gbk"                        ? Charset::gbk
                       : lowered == "sjis" || lowered == "cp932" ? Charset::sjis
                                                                 : Charset::ascii_safe;
            emit_("SET NAMES " + lowered);
            return Outcome::next;
        }
    }
    return Outcome::next;
}

ScriptReader::Outcome ScriptReader::source(std::string_view text, Input& file) {
    const long line = file.line;
    if (sandbox_) return fail(file, line, "source is not allowed in sandbox mode");
    if (sources_refused_) return fail(file, line, "source is not allowed here");
    if (!statement_.empty()) {
        return fail(file, line,
                    "source inside an unfinished statement (the mariadb client would drop "
                    "that statement)");
    }
    // The file name is everything after the first space, as the client reads it.
    std::size_t start = 0;
    while (start < text.size() && is_space(text[start])) ++start;
    std::size_t k = std::min(text.find(' ', start), text.size());
    while (k < text.size() && is_space(text[k])) ++k;
    std::size_t end = text.size();
    while (end > k && static_cast<unsigned char>(text[end - 1]) <= ' ') --end;
    std::string path(text.substr(k, end - k));
    if (path.empty()) return fail(file, line, "source must be followed by a file name");
    if (path.rfind("~/", 0) == 0) {
        if (const char* home = std::getenv("HOME")) path = home + path.substr(1);
    }
    const std::string id = platform::file_identity(path);
    for (const std::string& open : open_files_) {
        if (open == id) return fail(file, line, "'" + path + "' sources itself");
    }
    if (open_files_.size() >= kMaxSourceDepth) {
        return fail(file, line,
                    "sources nest more than " + std::to_string(kMaxSourceDepth) + " deep");
    }
    std::FILE* stream = std::fopen(path.c_str(), "rb");
    if (!stream) return fail(file, line, "cannot open '" + path + "': " + std::strerror(errno));
    open_files_.push_back(id);
    const bool saved_sandbox = sandbox_;
    StreamLines lines(stream);
    Input nested;
    nested.name = path;
    const Outcome outcome = read_input(lines, nested);
    std::fclose(stream);
    open_files_.pop_back();
    sandbox_ = saved_sandbox;
    // exit or quit in a sourced file ends only that file
    return outcome == Outcome::failed ? outcome : Outcome::next;
}

// How many bytes a multi-byte character of the current character set takes
// at `at`, or 0. Only those whose later bytes may look like ASCII matter.
std::size_t ScriptReader::multibyte_length(std::string_view line, std::size_t at) const {
    if (charset_ == Charset::ascii_safe || at + 1 >= line.size()) return 0;
    const auto lead = static_cast<unsigned char>(line[at]);
    const auto trail = static_cast<unsigned char>(line[at + 1]);
    const auto in = [](unsigned char c, unsigned low, unsigned high) {
        return c >= low && c <= high;
    };
    switch (charset_) {
        case Charset::big5:
            return in(lead, 0xA1, 0xF9) && (in(trail, 0x40, 0x7E) || in(trail, 0xA1, 0xFE)) ? 2 : 0;
        case Charset::gbk:
            return in(lead, 0x81, 0xFE) && (in(trail, 0x40, 0x7E) || in(trail, 0x80, 0xFE)) ? 2 : 0;
        case Charset::sjis:
            return (in(lead, 0x81, 0x9F) || in(lead, 0xE0, 0xFC)) &&
                           (in(trail, 0x40, 0x7E) || in(trail, 0x80, 0xFC))
                       ? 2
                       : 0;
        case Charset::ascii_safe:
            break;
    }
    return 0;
}

void ScriptReader::send() {
    std::size_t first = 0, last = statement_.size();
    while (first < last && static_cast<unsigned char>(statement_[first]) <= ' ') ++first;
    while (last > first && static_cast<unsigned char>(statement_[last - 1]) <= ' ') --last;
    if (first < last) emit_(statement_.substr(first, last - first));
    statement_.clear();
}

ScriptReader::Outcome ScriptReader::fail(const Input& file, long line, std::string message) {
    error_ = {file.name, line, std::move(message)};
    return Outcome::failed;
}

}  // namespace sabrel
