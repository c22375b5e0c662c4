// The script reader's lowest layer: where, in a script's text, something may
// begin. In plain text only a few bytes can (quotes, comment openers, a
// backslash, the delimiter's first byte); inside a string only its quote and a
// backslash; inside a comment only its end. Runs of other bytes are passed
// over a table look-up per byte, not fed one by one through the reader's
// rules, so that a dump of large INSERTs is read near the speed of memory.
//
// And the statements of a chunk: the text between two delimiters that the
// mariadb client sends as one, which a server connected without multiple
// statements must be given one statement at a time.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace sabrel {

// White space as the client's character sets see it.
inline bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

inline char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// ASCII letters in either case alike, as keywords and command names are.
bool equal_ignoring_case(std::string_view a, std::string_view b);

// Character sets whose multi-byte characters may hold a byte that looks like
// a quote or a backslash: their characters are taken whole.
enum class Charset { ascii_safe, big5, gbk, sjis };

class Lexer {
  public:
    Lexer() { rebuild(); }

    void set_delimiter(std::string_view delimiter);
    void set_charset(Charset charset);
    Charset charset() const { return charset_; }

    // From `at`, the first position in [at, end) where something may begin:
    // in plain text, inside a string opened by `quote`, or inside a comment.
    std::size_t skip_text(const char* text, std::size_t at, std::size_t end) const {
        return skip(text_, text, at, end);
    }
    std::size_t skip_string(const char* text, std::size_t at, std::size_t end, char quote) const {
        return skip(quote == '`' ? backtick_ : quote == '"' ? double_ : single_, text, at, end);
    }
    // Inside a string opened by `quote`, from `at`: where its closing quote
    // is, backslashes and the characters they escape passed over; `end`
    // when it is not in [at, end), or end - 1 when that holds a backslash.
    // For character sets of single bytes and UTF-8 only.
    std::size_t skip_string_body(const char* text, std::size_t at, std::size_t end,
                                 char quote) const {
        for (;;) {
            at = skip_string(text, at, end, quote);
            if (at + 1 >= end || text[at] != '\\' || quote == '`') return at;
            at += 2;
        }
    }
    std::size_t skip_comment(const char* text, std::size_t at, std::size_t end) const {
        return skip(comment_, text, at, end);
    }

    // How many bytes the character at `at` takes, when it is a multi-byte
    // character of the character set; 0 otherwise.
    std::size_t multibyte_length(const char* text, std::size_t at, std::size_t end) const {
        return charset_ == Charset::ascii_safe ? 0 : lead_length(text, at, end);
    }

  private:
    // Where something may begin: a table of the bytes that cannot, and the
    // few that can, for a look at 16 bytes at once. With a character set whose
    // lead bytes matter, only the table is used.
    struct Context {
        bool plain[256];  // true: the byte cannot begin anything here
        // Each stop byte repeated 16 times.
        alignas(16) unsigned char stops[9][16];
        int stop_count = 0;  // 0: the table alone
    };
    static std::size_t skip(const Context& context, const char* text, std::size_t at,
                            std::size_t end);
    std::size_t lead_length(const char* text, std::size_t at, std::size_t end) const;
    void rebuild();

    std::string delimiter_ = ";";
    Charset charset_ = Charset::ascii_safe;
    Context text_, single_, double_, backtick_, comment_;
};

inline std::size_t Lexer::skip(const Context& context, const char* text, std::size_t at,
                               std::size_t end) {
#ifdef __SSE2__
    if (context.stop_count > 0) {
        const auto* stops = reinterpret_cast<const __m128i*>(context.stops);
        while (end - at >= 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
            __m128i hits = _mm_cmpeq_epi8(bytes, _mm_load_si128(stops));
            for (int k = 1; k < context.stop_count; ++k) {
                hits = _mm_or_si128(hits, _mm_cmpeq_epi8(bytes, _mm_load_si128(stops + k)));
            }
            if (const int mask = _mm_movemask_epi8(hits)) {
                return at + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
            }
            at += 16;
        }
    }
#endif
    while (at < end && context.plain[static_cast<unsigned char>(text[at])]) ++at;
    return at;
}

// Where a chunk splits into the statements that the server would run one by
// one: a ";" outside quotes ends a statement, unless that statement holds a
// compound body (a stored routine, trigger, event or package; BEGIN NOT
// ATOMIC; IF, CASE, LOOP, WHILE, REPEAT, FOR or a labelled block), which
// takes the rest of the chunk. The chunk has lost its comments already, but
// for /*! ... */, whose text the server runs.
struct ChunkSplit {
    // Each statement's begin and end, in order; empty ones left out.
    std::vector<std::pair<std::size_t, std::size_t>> statements;
    // Set when a compound body is followed by more text, whose end the
    // reader cannot tell without parsing it: then nothing may be sent.
    bool unclear = false;
};
ChunkSplit split_chunk(std::string_view chunk);

}  // namespace sabrel
