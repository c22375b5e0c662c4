/*
 * Splits SQL text into statements: split_sql turns each "\r\n" into "\n" and hands the text to a
 * Splitter, which walks it one position at a time. Each step recognises a DELIMITER command, the
 * current delimiter, a quoted run, a comment or a plain character, and kept text goes through put
 * into the current statement. A statement is closed at each delimiter and at the end of the text,
 * then trimmed and skipped if empty. The first error stops the walk and clears every statement
 * already collected.
 */
#include "sql_split.h"

#include <cctype>
#include <utility>

namespace sabrel {
namespace {

bool is_space(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// "--" starts a comment only when a space or a control character (a line
// end, the end of the text) follows.
bool ends_dashes(char c) {
    return c == ' ' || std::iscntrl(static_cast<unsigned char>(c));
}

bool starts_with_word(const std::string& text, std::size_t at, std::string_view word) {
    // Callers keep at within the text, so the unsigned subtraction cannot wrap; word must be lower
    // case, since only the text side is folded.
    if (text.size() - at < word.size()) return false;
    for (std::size_t k = 0; k < word.size(); ++k) {
        if (std::tolower(static_cast<unsigned char>(text[at + k])) != word[k]) return false;
    }
    const std::size_t after = at + word.size();
    // The word must stand alone, so "delimiters" or "delimiter;" do not match.
    return after == text.size() || text[after] == ' ' || text[after] == '\t' || text[after] == '\n';
}

class Splitter {
  public:
    explicit Splitter(std::string text) : text_(std::move(text)) {}

    SplitResult run() {
        while (i_ < text_.size() && result_.ok()) step();
        if (result_.ok()) finish_statement();
        // A failed split returns only the error, never a partial list.
        if (!result_.ok()) result_.statements.clear();
        return std::move(result_);
    }

  private:
    // Past the end this gives '\0', which iscntrl accepts, so "--" at the very end of the text is
    // a comment.
    char at(std::size_t k) const { return k < text_.size() ? text_[k] : '\0'; }
    std::string_view view() const { return text_; }

    void fail(const std::string& message, int line) {
        result_.error = message;
        result_.error_line = line;
    }

    void step() {
        const char c = text_[i_];
        if (!in_executable_comment_ && !has_content_ && starts_with_word(text_, i_, "delimiter")) {
            set_delimiter();
        } else if (text_.compare(i_, delimiter_.size(), delimiter_) == 0) {
            i_ += delimiter_.size();
            finish_statement();
        } else if (c == '\'' || c == '"' || c == '`') {
            copy_quoted(c);
        } else if (c == '#' || (c == '-' && at(i_ + 1) == '-' && ends_dashes(at(i_ + 2)))) {
            while (i_ < text_.size() && text_[i_] != '\n') ++i_;  // the line end stays
        } else if (c == '/' && at(i_ + 1) == '*') {
            if (at(i_ + 2) == '!' || (at(i_ + 2) == 'M' && at(i_ + 3) == '!')) {
                in_executable_comment_ = true;
                executable_comment_line_ = line_;
                append(view().substr(i_, 2));
                i_ += 2;
            } else {
                skip_comment();
            }
        } else if (c == '*' && at(i_ + 1) == '/' && in_executable_comment_) {
            in_executable_comment_ = false;
            append("*/");
            i_ += 2;
        } else {
            put(c);
            ++i_;
        }
    }

    void append(std::string_view piece) {
        for (char c : piece) put(c);
    }

    void put(char c) {
        if (need_space_ && !is_space(c)) current_ += ' ';
        need_space_ = false;
        current_ += c;
        // has_content_ decides whether a DELIMITER command is still allowed.
        has_content_ = has_content_ || !is_space(c);
        if (c == '\n') ++line_;
    }

    void copy_quoted(char quote) {
        const int start_line = line_;
        std::size_t k = i_ + 1;
        for (;; ++k) {
            if (k >= text_.size()) {
                const char* kind = quote == '`' ? "identifier" : "string";
                return fail(std::string("unterminated ") + kind + " (" + quote + "...)",
                            start_line);
            }
            // A backslash as the last character pushes k past the end, so the next pass reports
            // the quote as unterminated.
            if (text_[k] == '\\' && quote != '`') {
                ++k;  // the escaped character cannot close the quote
                continue;
            }
            if (text_[k] == quote) break;
        }
        // Copying through put keeps line_ counting the line ends inside the quotes.
        append(view().substr(i_, k + 1 - i_));
        i_ = k + 1;
    }

    void skip_comment() {
        const std::size_t end = text_.find("*/", i_ + 2);
        if (end == std::string::npos) return fail("unterminated comment (/*...)", line_);
        for (std::size_t k = i_; k < end; ++k) line_ += text_[k] == '\n';
        i_ = end + 2;
        need_space_ = true;
    }

    void set_delimiter() {
        const int line = line_;
        std::size_t end = text_.find('\n', i_);
        if (end == std::string::npos) end = text_.size();
        // Text after the first word on the line is ignored; the line end itself is left for put,
        // so line_ still advances.
        std::size_t k = i_ + 9;  // past the word "delimiter"
        while (k < end && is_space(text_[k])) ++k;
        std::size_t word_end = k;
        while (word_end < end && !is_space(text_[word_end])) ++word_end;
        const std::string word = text_.substr(k, word_end - k);
        if (word.empty()) return fail("DELIMITER must be followed by a delimiter", line);
        if (word.find('\\') != std::string::npos) {
            return fail("DELIMITER cannot contain a backslash", line);
        }
        delimiter_ = word;
        // Any leading white space kept before the command is discarded.
        current_.clear();
        has_content_ = false;
        need_space_ = false;
        i_ = end;
    }

    void finish_statement() {
        if (in_executable_comment_ && i_ >= text_.size()) {
            return fail("unterminated comment (/*!...)", executable_comment_line_);
        }
        in_executable_comment_ = false;
        need_space_ = false;
        std::size_t first = 0, last = current_.size();
        while (first < last && is_space(current_[first])) ++first;
        while (last > first && is_space(current_[last - 1])) --last;
        if (first < last) result_.statements.push_back(current_.substr(first, last - first));
        current_.clear();
        has_content_ = false;
    }

    const std::string text_;
    std::size_t i_ = 0;
    int line_ = 1;
    std::string delimiter_ = ";";
    std::string current_;
    bool has_content_ = false;  // current_ holds more than white space
    bool need_space_ = false;   // a comment was dropped here
    bool in_executable_comment_ = false;
    int executable_comment_line_ = 0;
    SplitResult result_;
};

}  // namespace

SplitResult split_sql(std::string_view text) {
    // A line end written "\r\n" counts as "\n", inside quotes too.
    std::string normalized;
    normalized.reserve(text.size());
    for (std::size_t k = 0; k < text.size(); ++k) {
        // A lone "\r" is kept; only one directly before "\n" is dropped.
        if (!(text[k] == '\r' && k + 1 < text.size() && text[k + 1] == '\n')) normalized += text[k];
    }
    return Splitter(std::move(normalized)).run();
}

}  // namespace sabrel
