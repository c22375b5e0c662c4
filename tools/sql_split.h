// Splits SQL text into statements the way the mariadb command-line client
// does when it reads a script, so that a script runs the same through either.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sabrel {

struct SplitResult {
    std::vector<std::string> statements;
    // Set when the text cannot be split: then `statements` must not be used.
    std::string error;
    int error_line = 0;

    bool ok() const { return error.empty(); }
};

// Rules:
// - A statement ends at the delimiter (";" at first) outside quotes and
//   comments, and at the end of the text.
// - '...', "..." and `...` quote; in the first two a backslash escapes the
//   next character. A doubled quote needs no rule: it closes and reopens.
// - Comments are dropped: "-- " (two dashes and a space, tab or line end) and
//   "#" to the end of the line, and /* ... */. A dropped /* */ comment leaves a
//   space where words would otherwise run together.
// - Executable comments /*! ... */ and /*M! ... */ are kept as statement text.
// - "DELIMITER x" at the start of a statement (any case) sets the delimiter to
//   the first word after it, for the rest of the text, and is not a statement.
// - Statements lose leading and trailing white space; empty ones are skipped.
//   A "\r" before a line end is dropped.
// An unterminated quote or comment, or a DELIMITER without a usable
// delimiter, is an error naming the line where it starts.
SplitResult split_sql(std::string_view text);

}  // namespace sabrel
