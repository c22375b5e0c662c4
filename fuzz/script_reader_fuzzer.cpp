// Feeds arbitrary bytes to sabrel-run's script reader: it reads files a
// user hands it, so no input may crash it, and whatever it returns must keep
// its promises. It sources no files: the bytes could name any.
#include "script_text.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

bool is_space(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const sabrel::SplitResult result = sabrel::split_sql(text, /*sources=*/false);
    if (!result.ok()) {
        const auto lines = 1 + std::count(text.begin(), text.end(), '\n');
        check(result.statements.empty());
        check(result.error_line >= 1 && result.error_line <= lines);
        return 0;
    }
    for (const std::string& statement : result.statements) {
        check(!statement.empty());
        check(!is_space(statement.front()) && !is_space(statement.back()));
        check(statement.find('\0') == std::string::npos);
    }
    return 0;
}
