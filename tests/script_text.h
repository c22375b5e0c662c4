// Scripts held in memory, for the script reader's tests and its fuzzer.
#pragma once

#include "script_reader.h"

#include <string>
#include <string_view>
#include <vector>

namespace sabrel {

// Text held in memory.
class TextLines final : public LineSource {
  public:
    explicit TextLines(std::string_view text) : text_(text) {}
    bool next(Text& text, bool& complete) override;

  private:
    std::string_view text_;
    std::size_t at_ = 0;
};

struct SplitResult {
    std::vector<std::string> statements;
    // Set when the text cannot be split: then `statements` must not be used.
    std::string error;
    int error_line = 0;

    bool ok() const { return error.empty(); }
};

// Splits one script held in memory; `sources` false refuses source commands.
SplitResult split_sql(std::string_view text, bool sources = true);

}  // namespace sabrel
