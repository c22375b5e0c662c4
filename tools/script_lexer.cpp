#include "script_lexer.h"

#include <algorithm>
#include <cstring>

namespace sabrel {
namespace {

bool is_word(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '$' || static_cast<unsigned char>(c) >= 0x80;
}

bool is_any(std::string_view word, std::initializer_list<const char*> keywords) {
    for (const char* keyword : keywords) {
        if (equal_ignoring_case(word, keyword)) return true;
    }
    return false;
}

std::size_t skip_spaces(std::string_view text, std::size_t at) {
    while (at < text.size() && is_space(text[at])) ++at;
    return at;
}

// Past the quoted name or string that opens at `at`: a backslash escapes in
// '...' and "...", not in `...`. The text's end when the quote is not closed.
std::size_t skip_quoted(std::string_view text, std::size_t at) {
    const char quote = text[at];
    for (++at; at < text.size() && text[at] != quote; ++at) {
        if (text[at] == '\\' && quote != '`') ++at;
    }
    return std::min(at + 1, text.size());
}

// The tokens of a statement's text as far as its first words go: words,
// quoted names and strings, and single characters; white space and the
// markers of /*! ... */ between them are passed over.
class Tokens {
  public:
    explicit Tokens(std::string_view text) : text_(text) {}

    // The next token, "" at the end.
    std::string_view next() {
        for (;;) {
            at_ = skip_spaces(text_, at_);
            if (text_.compare(at_, 3, "/*!") == 0 || text_.compare(at_, 4, "/*M!") == 0) {
                at_ += text_[at_ + 2] == '!' ? 3 : 4;
                while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
            } else if (text_.compare(at_, 2, "*/") == 0) {
                at_ += 2;
            } else {
                break;
            }
        }
        const std::size_t start = at_;
        if (at_ >= text_.size()) return {};
        const char c = text_[at_];
        if (is_word(c)) {
            while (at_ < text_.size() && is_word(text_[at_])) ++at_;
        } else if (c == '\'' || c == '"' || c == '`') {
            at_ = skip_quoted(text_, at_);
        } else {
            ++at_;
        }
        return text_.substr(start, at_ - start);
    }

  private:
    std::string_view text_;
    std::size_t at_ = 0;
};

// Whether a statement that begins so holds a compound body.
bool holds_compound_body(std::string_view statement) {
    Tokens tokens(statement);
    const std::string_view first = tokens.next();
    if (is_any(first, {"IF", "CASE", "LOOP", "WHILE", "REPEAT", "FOR"})) return true;
    if (equal_ignoring_case(first, "BEGIN")) {
        return equal_ignoring_case(tokens.next(), "NOT") &&
               equal_ignoring_case(tokens.next(), "ATOMIC");
    }
    if (equal_ignoring_case(first, "CREATE")) {
        // CREATE [OR REPLACE] [DEFINER = user] [SQL SECURITY ...] [AGGREGATE] ...
        for (int k = 0; k < 16; ++k) {
            const std::string_view word = tokens.next();
            if (word.empty()) return false;
            if (is_any(word, {"PROCEDURE", "FUNCTION", "TRIGGER", "EVENT", "PACKAGE"})) return true;
            if (is_any(word, {"TABLE", "VIEW", "INDEX", "DATABASE", "SCHEMA", "USER", "ROLE",
                              "SERVER", "SEQUENCE", "TABLESPACE", "TEMPORARY", "UNIQUE", "FULLTEXT",
                              "SPATIAL", "ALGORITHM", "LOGFILE"})) {
                return false;
            }
        }
        return false;
    }
    // A labelled block: label: BEGIN | LOOP | WHILE | REPEAT | FOR
    return !first.empty() && is_word(first[0]) && tokens.next() == ":" &&
           is_any(tokens.next(), {"BEGIN", "LOOP", "WHILE", "REPEAT", "FOR"});
}

// Whether text, the last of a compound statement's pieces between ";",
// closes it: it begins with END (END IF, END LOOP, END label...). What may
// follow END on that piece is the statement's too, as far as anyone can tell
// without parsing it; the server judges it.
bool closes_compound(std::string_view text) {
    Tokens tokens(text);
    return equal_ignoring_case(tokens.next(), "END");
}

// The next ";" at or after `at` outside quotes, or npos.
std::size_t next_semicolon(std::string_view text, std::size_t at) {
    while (at < text.size()) {
        const char c = text[at];
        if (c == ';') return at;
        at = c == '\'' || c == '"' || c == '`' ? skip_quoted(text, at) : at + 1;
    }
    return std::string_view::npos;
}

std::size_t trim_end(std::string_view text, std::size_t begin, std::size_t end) {
    while (end > begin && is_space(text[end - 1])) --end;
    return end;
}

}  // namespace

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t k = 0; k < a.size(); ++k) {
        if (ascii_lower(a[k]) != ascii_lower(b[k])) return false;
    }
    return true;
}

void Lexer::set_delimiter(std::string_view delimiter) {
    delimiter_ = delimiter;
    rebuild();
}

void Lexer::set_charset(Charset charset) {
    charset_ = charset;
    rebuild();
}

void Lexer::rebuild() {
    const auto set = [](Context& context, std::initializer_list<char> stops) {
        for (bool& plain : context.plain) plain = true;
        context.stop_count = 0;
        for (const char c : stops) {
            context.plain[static_cast<unsigned char>(c)] = false;
            std::memset(context.stops[context.stop_count++], c, sizeof context.stops[0]);
        }
    };
    set(text_,
        {'\'', '"', '`', '#', '-', '/', '*', '\\', delimiter_.empty() ? '\\' : delimiter_[0]});
    set(single_, {'\'', '\\'});
    set(double_, {'"', '\\'});
    set(backtick_, {'`'});
    set(comment_, {'*', '/'});
    // The lead bytes of the character sets that need them taken whole.
    const auto leads = [&](unsigned low, unsigned high) {
        for (Context* context : {&text_, &single_, &double_, &backtick_, &comment_}) {
            for (unsigned byte = low; byte <= high; ++byte) context->plain[byte] = false;
            context->stop_count = 0;
        }
    };
    switch (charset_) {
        case Charset::big5:
            leads(0xA1, 0xF9);
            break;
        case Charset::gbk:
            leads(0x81, 0xFE);
            break;
        case Charset::sjis:
            leads(0x81, 0x9F);
            leads(0xE0, 0xFC);
            break;
        case Charset::ascii_safe:
            break;
    }
}

std::size_t Lexer::lead_length(const char* text, std::size_t at, std::size_t end) const {
    if (at + 1 >= end) return 0;
    const auto lead = static_cast<unsigned char>(text[at]);
    const auto trail = static_cast<unsigned char>(text[at + 1]);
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

ChunkSplit split_chunk(std::string_view chunk) {
    ChunkSplit split;
    std::size_t begin = skip_spaces(chunk, 0);
    while (begin < chunk.size()) {
        if (holds_compound_body(chunk.substr(begin))) {
            // The rest of the chunk, if its last piece closes the body.
            std::string_view last;
            for (std::size_t at = begin, semicolon; at <= chunk.size(); at = semicolon + 1) {
                semicolon = next_semicolon(chunk, at);
                if (semicolon == std::string_view::npos) semicolon = chunk.size();
                const std::size_t start = skip_spaces(chunk, at);
                const std::size_t end = trim_end(chunk, start, semicolon);
                if (start < end && at != begin) last = chunk.substr(start, end - start);
            }
            if (!last.empty() && !closes_compound(last)) {
                split.unclear = true;
                return split;
            }
            split.statements.emplace_back(begin, trim_end(chunk, begin, chunk.size()));
            return split;
        }
        std::size_t semicolon = next_semicolon(chunk, begin);
        if (semicolon == std::string_view::npos) semicolon = chunk.size();
        const std::size_t end = trim_end(chunk, begin, semicolon);
        if (begin < end) split.statements.emplace_back(begin, end);
        begin = skip_spaces(chunk, semicolon + 1);
    }
    return split;
}

}  // namespace sabrel
