// sabrel-run: the reference host. Loads the library at run time as any host
// does, looks its four exports up by name, and sends the statements of SQL
// scripts over one connection.
#include "connect_reason.h"
#include "connection_settings.h"
#include "platform.h"
#include "sabrel.h"
#include "script_reader.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

namespace {

// Printed alone after a usage error, and followed by kHelp for --help.
const char kUsage[] =
    "usage: sabrel-run [--library PATH] [--progress | --quiet] SETTINGS PORT [FILE...]\n";

const char kHelp[] =
    "\n"
    "Sends every SQL statement of the FILEs, in order, over one connection made\n"
    "through the Sabrel library, then closes it. With no FILE, or with -, reads\n"
    "standard input.\n"
    "\n"
    "  SETTINGS        host#user#password#database, as the library takes it; - reads\n"
    "                  it from the environment variable SABREL_SETTINGS, so that the\n"
    "                  password need not appear on the command line\n"
    "  PORT            the server's TCP port (0: the client library's default)\n"
    "  --library PATH  the library to load (default: the one beside this program)\n"
    "  --progress      show progress even when standard error is not a terminal\n"
    "  --quiet         print nothing but errors\n"
    "\n"
    "Scripts are read as the mariadb client reads them: statements end at ';'\n"
    "outside quotes and comments, and the client's commands work (delimiter,\n"
    "use, source, go, clear, exit, charset, and their short forms \\d, \\u, \\.,\n"
    "\\g, \\c, \\q, \\C...). Commands about the client's screen (tee, pager,\n"
    "prompt, warnings...) are ignored; system and connect are refused. Each FILE\n"
    "starts with the delimiter ';'. Text between two delimiters that holds several\n"
    "statements (DROP PROCEDURE p; CREATE PROCEDURE p() BEGIN ... END$$) is sent\n"
    "one statement at a time, as the server would run it.\n"
    "\n"
    "Everything is read and checked before connecting, and read again to send:\n"
    "an unreadable file, a broken quote or comment, a statement over 1 GiB, or a\n"
    "command in error stops the run, naming the file and line, before anything\n"
    "is sent. What can be read only once (standard input, a pipe, a FIFO) is\n"
    "copied to a temporary file as it is checked.\n"
    "\n"
    "When the connect fails, this program connects once more itself, through the\n"
    "client library, to print why, with a hint for the common traps.\n"
    "\n"
    "Statements go one way: the library reports nothing of their outcome, so this\n"
    "program cannot tell which of them the server accepted. Exit status 0 means\n"
    "that every statement was sent, not that every one succeeded.\n"
    "\n"
    "Exit status: 0 all statements sent; 1 the connection could not be made;\n"
    "2 usage, input or library errors.\n";

// Statuses as kHelp lists them; --help also ends with kExitSent.
constexpr int kExitSent = 0;
constexpr int kExitConnect = 1;
constexpr int kExitUsage = 2;

// Prints and returns the status, so a caller can end with return fail(...); connect_failed also
// uses it for extra lines and ignores the return.
int fail(int status, const std::string& message) {
    std::cerr << "sabrel-run: " << message << "\n";
    return status;
}

int usage_error(const std::string& message) {
    std::cerr << "sabrel-run: " << message << "\n" << kUsage << "Try 'sabrel-run --help'.\n";
    return kExitUsage;
}

struct Options {
    std::string library;
    bool progress = false;
    bool quiet = false;
    std::string settings;
    std::int32_t port = 0;
    std::vector<std::string> files;
};

// At most five digits, each checked, so value stays below 100000 and cannot overflow: 3306 passes,
// 007 gives 7, 65536 fails the range test, and +1, -1 or 3306x fail the digit test. 0 is kept;
// kHelp calls it the client library's default.
bool parse_port(const std::string& text, std::int32_t& port) {
    if (text.empty() || text.size() > 5) return false;
    long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    if (value > 65535) return false;
    port = static_cast<std::int32_t>(value);
    return true;
}

// Returns -1 when the run may go on, else the exit status.
int parse_arguments(int argc, char** argv, Options& options) {
    std::vector<std::string> positional;
    bool options_done = false;
    for (int k = 1; k < argc; ++k) {
        const std::string arg = argv[k];
        // Anything not starting with -- is positional, single-dash words and - included, as is
        // every word after --; so -x is taken as a file name, not refused.
        if (options_done || arg == "-" || arg.rfind("--", 0) != 0) {
            positional.push_back(arg);
        } else if (arg == "--") {
            options_done = true;
        } else if (arg == "--help") {
            // --help wins at once, before the rest is checked: sabrel-run --help --bogus still
            // prints the help and exits 0.
            std::cout << kUsage << kHelp;
            return kExitSent;
        } else if (arg == "--progress") {
            options.progress = true;
        } else if (arg == "--quiet") {
            options.quiet = true;
        } else if (arg == "--library" || arg.rfind("--library=", 0) == 0) {
            if (arg == "--library") {
                if (++k == argc) return usage_error("--library needs a PATH");
                options.library = argv[k];
            } else {
                options.library = arg.substr(std::strlen("--library="));
            }
            // Both --library and --library= with nothing after them are refused here; a later
            // --library replaces an earlier one.
            if (options.library.empty()) return usage_error("--library needs a PATH");
        } else {
            return usage_error("unknown option " + arg);
        }
    }
    if (options.progress && options.quiet) {
        return usage_error("--progress and --quiet exclude each other");
    }
    // Positional order is fixed: SETTINGS, PORT, then files. For sabrel-run - 3306 a.sql -, the
    // settings come from SABREL_SETTINGS, the port is 3306 and the files are a.sql and standard
    // input.
    if (positional.size() < 2) return usage_error("SETTINGS and PORT are required");
    options.settings = positional[0];
    if (options.settings == "-") {
        const char* from_env = std::getenv("SABREL_SETTINGS");
        if (!from_env || !*from_env) {
            return usage_error("SETTINGS is -, but SABREL_SETTINGS is not set");
        }
        options.settings = from_env;
    }
    if (!parse_port(positional[1], options.port)) {
        return usage_error("PORT must be a whole number from 0 to 65535, not '" + positional[1] +
                           "'");
    }
    options.files.assign(positional.begin() + 2, positional.end());
    // No file named means standard input, as if - had been given.
    if (options.files.empty()) options.files.push_back("-");
    return -1;
}

// Host and user as the library will split them, for messages: never the password.
std::string describe_target(const std::string& settings, std::int32_t port) {
    sabrel::Settings fields;
    if (!sabrel::split_settings(settings.c_str(), fields)) return "the server";
    return std::string(fields.host ? fields.host : "the default host") + ":" +
           std::to_string(port) + " as " + (fields.user ? fields.user : "the default user");
}

// The library tells only that a connect failed; the client library, asked
// directly, tells why.
int connect_failed(const Options& options) {
    const std::string target = describe_target(options.settings, options.port);
    const sabrel::ConnectReason reason =
        sabrel::find_connect_reason(options.settings.c_str(), static_cast<unsigned>(options.port));
    // The direct connect came through, so the failure was not a lasting one; only the wording
    // differs, and the status stays kExitConnect.
    if (reason.connected) {
        return fail(kExitConnect,
                    "could not connect to " + target +
                        ", though a direct connect with the same settings succeeded just "
                        "after: the failure did not last (a server starting or stopping, or "
                        "out of connections); try again");
    }
    // The client library's message and number come first, and the hint, when find_connect_reason
    // had one, follows on a line of its own.
    fail(kExitConnect, "could not connect to " + target + ": " + reason.message + " (error " +
                           std::to_string(reason.code) + ")");
    if (!reason.hint.empty()) fail(kExitConnect, reason.hint);
    return kExitConnect;
}

struct Input {
    std::string name;  // for messages
    std::string path;  // empty for standard input
};

// The path "" marks standard input, as RunFiles::open expects; - may appear more than once, and
// each gives an input of its own.
std::vector<Input> name_inputs(const std::vector<std::string>& files) {
    std::vector<Input> inputs;
    for (const std::string& file : files) {
        if (file == "-") {
            inputs.push_back({"standard input", ""});
        } else {
            inputs.push_back({file, file});
        }
    }
    return inputs;
}

// Every file a run reads, named or sourced, opened alike by both passes.
// What gives its bytes once (standard input, a pipe, a FIFO, a device:
// <(zcat dump.sql.gz)) is copied by the checking pass as it reads it; the
// sending pass reads the copies, in the order the checking pass opened them.
// Regular files are opened by each pass in turn (a run may name more files
// than a process may hold open). The path "" is standard input.
class RunFiles final : public sabrel::SourceFiles {
  public:
    RunFiles() = default;
    RunFiles(const RunFiles&) = delete;
    RunFiles& operator=(const RunFiles&) = delete;
    // Only the copies are closed here; streams of regular files are closed through close() after
    // each read.
    ~RunFiles() override {
        for (const Opened& opened : opened_) {
            if (opened.copy) std::fclose(opened.copy);
        }
    }

    // After the checking pass: the copies hold what was read, or `error`
    // tells why not. From then on the files are opened again, as they were
    // the first time.
    bool replay(std::string& error) {
        for (const Opened& opened : opened_) {
            // fflush pushes the copy's buffered bytes to its temporary file, and ferror catches an
            // earlier write error; EIO is reported when errno was left at 0.
            if (opened.copy && (std::fflush(opened.copy) != 0 || std::ferror(opened.copy))) {
                error = "cannot copy " + (opened.path.empty() ? "standard input" : opened.path) +
                        ": " + std::strerror(errno ? errno : EIO);
                return false;
            }
        }
        replaying_ = true;
        return true;
    }

    std::FILE* open(const std::string& path, std::FILE*& copy, std::string& error) override {
        copy = nullptr;
        if (replaying_) {
            // The sending pass must open paths in the order the checking pass did: next_ walks
            // opened_, and a path that differs at that position, such as a source command that now
            // names another file, is refused.
            if (next_ >= opened_.size() || opened_[next_].path != path) {
                error = "it was not read there when the input was checked";
                return nullptr;
            }
            std::FILE* kept = opened_[next_++].copy;
            // A regular file has no copy and is read again from disk by its path.
            if (!kept) return SourceFiles::open(path, copy, error);
            std::rewind(kept);
            return kept;
        }
        const bool standard_input = path.empty();
        // Regular files are read directly and recorded with no copy; everything else (standard
        // input, pipes, FIFOs, devices) gets a temporary copy first.
        if (!standard_input && sabrel::platform::is_regular_file(path)) {
            std::FILE* stream = SourceFiles::open(path, copy, error);
            if (stream) opened_.push_back({path, nullptr});
            return stream;
        }
        std::FILE* kept = sabrel::platform::temporary_file();
        if (!kept) {
            error = std::string("no temporary file for a copy: ") + std::strerror(errno);
            return nullptr;
        }
        opened_.push_back({path, kept});  // closed with the others, even when unused
        std::FILE* stream = standard_input ? stdin : SourceFiles::open(path, copy, error);
        // Handed back so that the caller's reader fills the copy as it reads the source.
        copy = kept;
        return stream;
    }

    void close(std::FILE* stream) override {
        // stdin belongs to the process and is never closed, in either pass.
        if (stream == stdin) return;
        if (replaying_) {
            for (const Opened& opened : opened_) {
                if (opened.copy == stream) return;  // read from its start again on a later pass
            }
        }
        SourceFiles::close(stream);
    }

  private:
    struct Opened {
        std::string path;
        std::FILE* copy;  // null: a regular file, opened again by its path
    };
    std::vector<Opened> opened_;
    // Position in opened_ of the next open expected while replaying.
    std::size_t next_ = 0;
    bool replaying_ = false;
};

// Reads the inputs from their start and splits them, handing each statement
// to `emit`. False on an input error, which it prints with `consequence`.
bool split_inputs(const std::vector<Input>& inputs, RunFiles& files,
                  const sabrel::ScriptReader::Emit& emit,
                  const std::function<std::string()>& consequence) {
    // A new reader for each pass, so both passes start from the same reader state and split the
    // inputs alike.
    sabrel::ScriptReader reader(emit);
    reader.open_sources_with(files);
    for (const Input& input : inputs) {
        std::string error;
        std::FILE* copy = nullptr;
        std::FILE* stream = files.open(input.path, copy, error);
        if (!stream) {
            // consequence is called only here and at the read error below, so the sending pass can
            // report how many statements were sent by that moment.
            fail(kExitUsage, "cannot read " + input.name + ": " + error + "; " + consequence());
            return false;
        }
        sabrel::StreamLines lines(stream, copy);
        const bool read = reader.read(lines, input.name, input.path);
        files.close(stream);
        if (!read) {
            const sabrel::ScriptError& what = reader.error();
            fail(kExitUsage, what.file + ":" + std::to_string(what.line) + ": " + what.message +
                                 "; " + consequence());
            return false;
        }
        // In either pass an exit or quit ends the reading of the remaining inputs, so the sent
        // count can match the checked count.
        if (reader.quit()) break;  // exit or quit: what follows is not read
    }
    return true;
}

// Filled by load_library from the four exports; none is null once it returns true.
struct Library {
    sbMySQL_Init_fn init = nullptr;
    sbMySQL_Polacz_fn connect = nullptr;
    sbMySQL_WyslijZapytanie_fn send = nullptr;
    sbMySQL_Free_fn free = nullptr;
};

constexpr char kLibraryFile[] = SABREL_LIBRARY_FILE;

bool load_library(const std::string& requested, Library& library) {
    // Tries each candidate in order and keeps the first that loads, gathering every failure into
    // one message; default_library_paths gives the list only when no --library was given.
    std::vector<std::string> candidates =
        requested.empty()
            ? sabrel::platform::default_library_paths(kLibraryFile, SABREL_RELATIVE_LIBDIR)
            : std::vector<std::string>{requested};
    sabrel::platform::Module module = nullptr;
    std::string path, errors;
    for (const std::string& candidate : candidates) {
        module = sabrel::platform::open_module(candidate);
        if (module) {
            path = candidate;
            break;
        }
        std::string error = sabrel::platform::load_error(candidate);
        // A system message that already begins with the candidate's path and ': ' loses that
        // prefix, so the path is not printed twice on its line.
        if (error.rfind(candidate + ": ", 0) == 0) error.erase(0, candidate.size() + 2);
        errors += "\n  " + candidate + ": " + error;
    }
    if (!module) {
        fail(kExitUsage, "cannot load the Sabrel library:" + errors +
                             (requested.empty() ? "\nuse --library PATH to name it" : ""));
        return false;
    }
    // Each export is looked up by name and written through a void** into its member of library, as
    // a host binding by name would do; one missing export rejects the file.
    const struct {
        const char* name;
        void** slot;
    } exports[] = {{"sbMySQL_Init", reinterpret_cast<void**>(&library.init)},
                   {"sbMySQL_Polacz", reinterpret_cast<void**>(&library.connect)},
                   {"sbMySQL_WyslijZapytanie", reinterpret_cast<void**>(&library.send)},
                   {"sbMySQL_Free", reinterpret_cast<void**>(&library.free)}};
    for (const auto& entry : exports) {
        *entry.slot = sabrel::platform::find_symbol(module, entry.name);
        if (!*entry.slot) {
            fail(kExitUsage, path + " has no export " + entry.name + ": not a Sabrel library");
            return false;
        }
    }
    return true;
}

// One line on standard error, rewritten in place on a terminal, at most ten
// times a second.
class Progress {
  public:
    Progress(bool enabled, bool terminal)
        : enabled_(enabled), terminal_(terminal), start_(Clock::now()), last_(start_) {}

    // `describe` makes the line; it is called only when the line is shown.
    template <class Describe>
    void update(bool final, Describe describe) {
        if (!enabled_) return;
        const auto now = Clock::now();
        // At most one line per 100 ms; a final update is always shown, so the last count printed
        // is exact.
        if (!final && now - last_ < std::chrono::milliseconds(100)) return;
        last_ = now;
        const double elapsed = std::chrono::duration<double>(now - start_).count();
        // On a terminal, \r and the ANSI erase-line sequence rewrite the same line; elsewhere each
        // update is a line of its own.
        std::fprintf(stderr, "%ssabrel-run: %s, %.1f s%s", terminal_ ? "\r\033[K" : "",
                     describe(elapsed).c_str(), elapsed, terminal_ ? "" : "\n");
    }

    void finish() {
        // Clears the rewritten line so that the messages after it start on a clean line; appended
        // lines need no clearing.
        if (enabled_ && terminal_) std::fputs("\r\033[K", stderr);
    }

    // Makes seconds() and the sending pass's rate count from that pass's start, not from the
    // checking pass.
    void restart() { start_ = last_ = Clock::now(); }

    double seconds() const { return std::chrono::duration<double>(Clock::now() - start_).count(); }

  private:
    using Clock = std::chrono::steady_clock;
    bool enabled_;
    bool terminal_;
    Clock::time_point start_;
    Clock::time_point last_;
};

int run(const Options& options, const std::vector<Input>& inputs) {
    const bool terminal = sabrel::platform::is_terminal(stderr);
    // Shown unless --quiet, when --progress asks for it or standard error is a terminal; the line
    // is rewritten in place only on a terminal.
    Progress progress(!options.quiet && (options.progress || terminal), terminal);

    // First pass: everything is read and checked, and nothing kept, before
    // anything is sent.
    std::size_t total = 0, largest = 0;
    // The checking pass keeps no statement text: only the count, for the sending pass's n/total,
    // and the largest length, for the summary.
    const auto checked = [&](const char*, std::size_t length) {
        ++total;
        largest = std::max(largest, length);
        progress.update(
            false, [&](double) { return "checking, " + std::to_string(total) + " statements"; });
    };
    RunFiles files;
    if (!split_inputs(inputs, files, checked, [] { return "nothing was sent"; })) {
        return kExitUsage;
    }
    // Done before the library is loaded, so an input or copy error is reported with nothing sent
    // and no connection made.
    if (std::string error; !files.replay(error)) {
        return fail(kExitUsage, error + "; nothing was sent");
    }
    progress.finish();
    // Taken before restart() so that the summary can report both passes.
    const double check_seconds = progress.seconds();

    Library library;
    // Loaded only after the check, so a broken script is reported even when the library is
    // missing.
    if (!load_library(options.library, library)) return kExitUsage;

    const double handle = library.init();
    if (handle == 0.0) return fail(kExitConnect, "the library could not create a connection");
    // connect returns 0.0 on failure; the handle is freed before connect_failed makes its own
    // diagnostic connects.
    if (library.connect(handle, options.settings.c_str(), options.port) == 0.0) {
        library.free(handle);
        return connect_failed(options);
    }

    // Second pass: read again, and send as the statements come.
    progress.restart();
    std::size_t sent = 0;
    // The send result is ignored, since the library reports nothing of a statement's outcome. The
    // update at sent == total is final and so always shown: 5000 statements in 2.0 s show as
    // 5000/5000 statements, 2500/s.
    const auto send = [&](const char* statement, std::size_t) {
        library.send(handle, statement);
        ++sent;
        progress.update(sent == total, [&](double seconds) {
            return std::to_string(sent) + "/" + std::to_string(total) + " statements, " +
                   std::to_string(static_cast<long long>(seconds > 0 ? sent / seconds : 0)) + "/s";
        });
    };
    // Called only on failure, so it reports how many statements were sent before the change was
    // found.
    const auto changed = [&] {
        return "the input changed after it was checked: " + std::to_string(sent) + " of " +
               std::to_string(total) + " statements were sent";
    };
    const bool complete = split_inputs(inputs, files, send, changed);
    library.free(handle);
    progress.finish();
    if (!complete) return kExitUsage;
    // The second pass read without error yet gave another count, for example when a regular file
    // was shortened between the passes.
    if (sent != total) return fail(kExitUsage, changed());

    if (!options.quiet) {
        std::fprintf(stderr,
                     "sabrel-run: sent %zu statement%s to %s in %.2f s (checked in %.2f s; the "
                     "largest was %zu bytes)\n",
                     sent, sent == 1 ? "" : "s",
                     describe_target(options.settings, options.port).c_str(), progress.seconds(),
                     check_seconds, largest);
    }
    return kExitSent;
}

}  // namespace

int main(int argc, char** argv) {
    // Set before anything reads standard input, so the checking pass sees its bytes unchanged.
    sabrel::platform::read_standard_input_as_bytes();
    Options options;
    // -1 means go on; 0 after --help and 2 after a usage error end the run here.
    if (const int status = parse_arguments(argc, argv, options); status >= 0) return status;

    return run(options, name_inputs(options.files));
}
