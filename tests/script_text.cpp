/*
 * TextLines hands a reader in-memory text one line at a time, dropping a CR before each LF.
 * split_sql runs a ScriptReader over such text and collects the statements sent.
 */
#include "script_text.h"

namespace sabrel {

bool TextLines::next(Text& text, bool& complete) {
    if (at_ >= text_.size()) return false;
    std::size_t end = text_.find('\n', at_);
    const bool has_end = end != std::string_view::npos;
    if (!has_end) end = text_.size();
    std::string_view line = text_.substr(at_, end - at_);
    at_ = has_end ? end + 1 : end;
    // Removes only the CR before a newline, so "a\r\nb\r" gives "a" and "b\r".
    if (has_end && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    complete = true;
    return text.append(line.data(), line.size());
}

SplitResult split_sql(std::string_view text, bool sources) {
    SplitResult result;
    ScriptReader reader([&](const char* statement, std::size_t length) {
        result.statements.emplace_back(statement, length);
    });
    if (!sources) reader.refuse_sources();
    TextLines lines(text);
    if (!reader.read(lines, "text")) {
        // On failure, statements sent before the error are dropped, as SplitResult requires.
        result.statements.clear();
        result.error = reader.error().message;
        result.error_line = static_cast<int>(reader.error().line);
    }
    return result;
}

}  // namespace sabrel
