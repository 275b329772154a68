#pragma once
// Internal: array DML on an engine without a batch interface. The statement
// is repeated inside one EXECUTE BLOCK per group of rows, each repetition
// with its own block parameters, and the block counts the rows its
// statements touched:
//
//   execute block (p0_0 integer = ?, p0_1 varchar(57) character set UTF8 = ?,
//                  p1_0 integer = ?, p1_1 varchar(57) character set UTF8 = ?)
//   returns (affected_rows bigint)
//   as
//   begin
//     affected_rows = 0;
//     insert into t (a, b) values (:p0_0, :p0_1);
//     affected_rows = affected_rows + row_count;
//     insert into t (a, b) values (:p1_0, :p1_1);
//     affected_rows = affected_rows + row_count;
//     suspend;
//   end
//
// One call of the engine per group instead of one per row; the rows of all
// groups run in the caller's one transaction.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace db {

// A parameter of the statement as the engine describes it, and the longest
// text (in characters) that any row gives it.
struct BlockParameter {
    unsigned sqlType = 0;   // without the nullable bit
    int scale = 0;
    unsigned charSet = 0;
    std::size_t longestText = 0;
};

struct BlockPlan {
    std::string statement;                   // "?" already numbered: "%R" stands for the row
    std::vector<std::string> declarations;   // per parameter, "%R" for the row
    std::size_t rowsPerBlock = 0;
};

// The plan for `rows` rows of `sql` (parameters written "?"); nothing when a
// parameter's type cannot be declared in a block (blobs, unknown character
// sets) or one row alone would not fit the engine's limits.
std::optional<BlockPlan> PlanBlocks(std::string_view sql, const std::vector<BlockParameter>& parameters,
                                    std::size_t rows);
// The block for `rows` rows (at most the plan's rows per block).
std::string BlockSql(const BlockPlan& plan, std::size_t rows);

// Characters of a UTF-8 text (code points).
std::size_t Utf8Length(std::string_view text);

}  // namespace db
