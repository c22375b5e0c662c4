#include "statement.h"

#include <cstring>
#include <initializer_list>

namespace sabrel {
namespace {

char upper(char c) {
    // Upper-cases ASCII letters only: 'q' becomes 'Q', while digits, punctuation and every byte of
    // a multi-byte UTF-8 character pass unchanged.
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool is_word(char c) {
    // Bytes 0x80 and above count as word characters, so a keyword glued to a UTF-8 letter is not
    // taken as a whole word.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '$' || static_cast<unsigned char>(c) >= 0x80;
}

// `word` (upper case) at `at`, in any case. Stops at a NUL, which matches no letter.
bool matches(const char* at, const char* word) {
    for (; *word; ++at, ++word) {
        if (upper(*at) != *word) return false;
    }
    return true;
}

// "@name" right after INTO (white space between): SELECT ... INTO @v.
bool follows_into(const char* text, const char* at) {
    while (at > text && is_space(at[-1])) --at;
    // Needs INTO right before the name (white space allowed between) and either the text's start
    // or a non-word byte before INTO: 'SELECT a INTO @v' sets the flag, 'SELECT a XINTO @v' does
    // not, because X is a word byte.
    return at - text >= 4 && matches(at - 4, "INTO") && (at - 4 == text || !is_word(at[-5]));
}

// "GET_LOCK(" around the underscore at `at`.
bool is_get_lock(const char* text, const char* at) {
    // GET must stand right before the underscore as a whole word, so 'FORGET_LOCK(' is refused:
    // the R before GET is a word byte.
    if (at - text < 3 || !matches(at - 3, "GET") || (at - 3 > text && is_word(at[-4]))) {
        return false;
    }
    const char* after = at + 1;
    if (!matches(after, "LOCK")) return false;
    after += 4;
    while (is_space(*after)) ++after;
    // White space may stand between LOCK and the parenthesis, so 'GET_LOCK ('x', 1)' counts;
    // 'GET_LOCK_X(' does not, because '_' follows LOCK.
    return *after == '(';
}

// The keywords of a statement, one after another, upper-cased. White space
// and comments are skipped; so are the openers of /*!NNNNN ... */ and
// /*M!NNNNN ... */, whose text the server runs.
class Keywords {
  public:
    // The text needs no terminator here; every read is bounded by end_.
    Keywords(const char* text, std::size_t length) : at_(text), end_(text + length) {}

    // The next keyword ("" where none stands), at most 15 letters.
    const char* next() {
        skip_blanks();
        std::size_t n = 0;
        while (at_ < end_ && is_word(*at_)) {
            // Letters past the 15th are consumed but not stored, so an overlong word is cut to 15
            // letters and still ends at the next non-word byte.
            if (n + 1 < sizeof word_) word_[n++] = upper(*at_);
            ++at_;
        }
        // The word is empty when the text ends or when a byte skip_blanks does not skip, such as a
        // quote or ';', comes next. at_ does not move in that case, so later calls return ""
        // again.
        word_[n] = '\0';
        return word_;
    }

  private:
    void skip_blanks() {
        while (at_ < end_ && !is_word(*at_)) {
            // '(' is skipped, so '(SELECT 1)' yields SELECT.
            if (is_space(*at_) || *at_ == '(') {
                ++at_;
            } else if (starts("/*!") || starts("/*M!")) {
                at_ += at_[2] == '!' ? 3 : 4;
                while (at_ < end_ && *at_ >= '0' && *at_ <= '9') ++at_;
            } else if (starts("/*")) {
                at_ += 2;
                while (at_ < end_ && !starts("*/")) ++at_;
                // An unterminated comment runs to the end of the text.
                at_ = at_ < end_ ? at_ + 2 : end_;
            } else if (*at_ == '#' || (starts("--") && (at_ + 2 == end_ || is_space(at_[2])))) {
                while (at_ < end_ && *at_ != '\n') ++at_;
            } else {
                // Any other non-word byte ends the skip.
                return;
            }
        }
    }
    bool starts(const char* prefix) const {
        const std::size_t n = std::strlen(prefix);
        // A prefix that would run past end_ is no match, so no read goes beyond the given length.
        return static_cast<std::size_t>(end_ - at_) >= n && std::memcmp(at_, prefix, n) == 0;
    }

    const char* at_;
    const char* end_;
    char word_[16];
};

bool is(const char* word, const char* keyword) {
    return std::strcmp(word, keyword) == 0;
}

bool is_any(const char* word, std::initializer_list<const char*> keywords) {
    for (const char* keyword : keywords) {
        if (is(word, keyword)) return true;
    }
    return false;
}

// A keyword anywhere in the text, as a whole word: for the short statements
// where it decides (SET ... autocommit, FLUSH ... LOCK).
bool contains_word(const char* text, std::size_t length, const char* word) {
    const std::size_t n = std::strlen(word);
    // Tries every offset and needs a non-word byte, or the text's edge, on both sides: 'SET
    // autocommit=0' finds AUTOCOMMIT, 'SET my_autocommit_x=1' does not. k + n <= length keeps each
    // match inside the given length.
    for (std::size_t k = 0; k + n <= length; ++k) {
        if (matches(text + k, word) && (k == 0 || !is_word(text[k - 1])) &&
            (k + n == length || !is_word(text[k + n]))) {
            return true;
        }
    }
    return false;
}

}  // namespace

// Ends at the first NUL, whose offset becomes length. Quotes and comments are not tracked, so a
// ':=' or 'GET_LOCK(' inside a string literal also sets its flag.
Scan scan(const char* text) {
    Scan result;
    const char* at = text;
    for (;;) {
        at += std::strcspn(at, "@:_");
        switch (*at) {
            case '\0':
                result.length = static_cast<std::size_t>(at - text);
                return result;
            case ':':
                // A lone ':' sets nothing. at[1] is at worst the terminating NUL.
                if (at[1] == '=') result.assigns_user_variables = true;
                break;
            case '@':
                if (at[1] == '@') {
                    // Steps over the second '@' of '@@name', so it is never examined as a user
                    // variable.
                    ++at;  // a system variable
                } else if (follows_into(text, at)) {
                    result.assigns_user_variables = true;
                }
                break;
            default:
                // Every other '_' (table names, identifiers) lands here, and only a GET_LOCK call
                // sets the flag.
                if (is_get_lock(text, at)) result.takes_named_lock = true;
                break;
        }
        ++at;
    }
}

// Calls next at most four times: CREATE OR REPLACE TEMPORARY is the longest path. SET and FLUSH
// also search the whole text for a deciding word.
Verb verb(const char* text, std::size_t length) {
    Keywords words(text, length);
    const char* first = words.next();
    if (is(first, "SET")) {
        const char* second = words.next();
        if (is(second, "ROLE")) return Verb::set_role;
        // Any whole word AUTOCOMMIT decides, wherever it stands: 'SET SESSION autocommit = 0'
        // gives set_autocommit.
        return contains_word(text, length, "AUTOCOMMIT") ? Verb::set_autocommit : Verb::set;
    }
    if (is(first, "USE")) return Verb::use;
    if (is(first, "CALL")) return Verb::call;
    if (is(first, "PREPARE")) return Verb::prepare;
    if (is(first, "DEALLOCATE")) return Verb::deallocate;
    if (is(first, "CREATE")) {
        const char* next = words.next();
        if (is(next, "OR")) {
            // The word after OR is read and dropped without checking, so CREATE OR REPLACE
            // TEMPORARY TABLE reaches TEMPORARY.
            words.next();  // REPLACE
            next = words.next();
        }
        // Any other CREATE, including CREATE OR REPLACE TABLE, gives ends_transaction.
        return is(next, "TEMPORARY") ? Verb::create_temporary : Verb::ends_transaction;
    }
    if (is(first, "DROP")) {
        const char* next = words.next();
        if (is(next, "TEMPORARY")) return Verb::drop_temporary;
        return is(next, "PREPARE") ? Verb::deallocate : Verb::ends_transaction;
    }
    if (is(first, "LOCK")) return Verb::lock_tables;
    if (is(first, "UNLOCK")) return Verb::unlock_tables;
    if (is(first, "FLUSH")) {
        const bool locks =
            contains_word(text, length, "LOCK") || contains_word(text, length, "EXPORT");
        return locks ? Verb::lock_tables : Verb::ends_transaction;
    }
    if (is(first, "ROLLBACK")) {
        const char* next = words.next();
        if (is(next, "WORK")) next = words.next();
        // 'ROLLBACK WORK TO SAVEPOINT s' skips WORK, reads TO and stays in the transaction. A
        // plain 'ROLLBACK' reads an empty word and ends it.
        return is(next, "TO") ? Verb::stays_in_transaction : Verb::ends_transaction;
    }
    if (is(first, "BEGIN")) {
        // BEGIN NOT ATOMIC opens a compound statement, not a transaction.
        return is(words.next(), "NOT") ? Verb::other : Verb::ends_transaction;
    }
    if (is(first, "LOAD")) {
        // LOAD DATA and LOAD XML write rows; LOAD INDEX commits.
        return is_any(words.next(), {"DATA", "XML"}) ? Verb::other : Verb::ends_transaction;
    }
    // The rest by their first keyword alone; every statement of a busy host
    // passes here, so the first letter is compared before the word.
    struct Keyword {
        const char* word;
        Verb verb;
    };
    static constexpr Keyword kKeywords[] = {
        {"INSERT", Verb::stays_in_transaction},   {"UPDATE", Verb::stays_in_transaction},
        {"SELECT", Verb::stays_in_transaction},   {"DELETE", Verb::stays_in_transaction},
        {"REPLACE", Verb::stays_in_transaction},  {"DO", Verb::stays_in_transaction},
        {"WITH", Verb::stays_in_transaction},     {"VALUES", Verb::stays_in_transaction},
        {"TABLE", Verb::stays_in_transaction},    {"SAVEPOINT", Verb::stays_in_transaction},
        {"RELEASE", Verb::stays_in_transaction},  {"SHOW", Verb::stays_in_transaction},
        {"DESCRIBE", Verb::stays_in_transaction}, {"DESC", Verb::stays_in_transaction},
        {"EXPLAIN", Verb::stays_in_transaction},  {"COMMIT", Verb::ends_transaction},
        {"START", Verb::ends_transaction},        {"XA", Verb::ends_transaction},
        {"ALTER", Verb::ends_transaction},        {"RENAME", Verb::ends_transaction},
        {"TRUNCATE", Verb::ends_transaction},     {"GRANT", Verb::ends_transaction},
        {"REVOKE", Verb::ends_transaction},       {"ANALYZE", Verb::ends_transaction},
        {"OPTIMIZE", Verb::ends_transaction},     {"REPAIR", Verb::ends_transaction},
        {"CHECK", Verb::ends_transaction},        {"RESET", Verb::ends_transaction},
        {"INSTALL", Verb::ends_transaction},      {"UNINSTALL", Verb::ends_transaction},
        {"CACHE", Verb::ends_transaction},
    };
    for (const Keyword& keyword : kKeywords) {
        // An empty first word has '\0' as its first byte, matches no entry and falls through to
        // other.
        if (keyword.word[0] == first[0] && is(first, keyword.word)) return keyword.verb;
    }
    return Verb::other;
}

}  // namespace sabrel
