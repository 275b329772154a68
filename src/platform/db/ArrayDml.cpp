#include "platform/db/ArrayDml.h"

#include <algorithm>

#include <ibase.h>

namespace db {
namespace {

// The engine's limits for one statement: its text and its input message
// (kept below 64 KB with room to spare).
constexpr std::size_t kTextBudget = 60000;
constexpr std::size_t kMessageBudget = 60000;
// Each statement of the block is one context of the engine (at most 256 in
// one request); a statement with sub-selects takes more, and the caller then
// halves the group.
constexpr std::size_t kMostRowsPerBlock = 200;
constexpr std::size_t kLongestVarchar = 32765;

struct CharSet {
    unsigned id;
    const char* name;
    unsigned bytesPerChar;
};

constexpr CharSet kCharSets[] = {
    {0, "NONE", 1},         {1, "OCTETS", 1},       {2, "ASCII", 1},        {3, "UNICODE_FSS", 3},
    {4, "UTF8", 4},         {21, "ISO8859_1", 1},   {51, "WIN1250", 1},     {52, "WIN1251", 1},
    {53, "WIN1252", 1},     {54, "WIN1253", 1},     {55, "WIN1254", 1},
};

const CharSet* FindCharSet(unsigned id) {
    for (const CharSet& c : kCharSets)
        if (c.id == id) return &c;
    return nullptr;
}

// The declared type and the bytes it takes in the message (with its null flag).
bool Declare(const BlockParameter& p, std::string& type, std::size_t& bytes) {
    auto numeric = [&](const char* whole, int precision, std::size_t size) {
        type = p.scale < 0 ? "numeric(" + std::to_string(precision) + "," + std::to_string(-p.scale) + ")" : whole;
        bytes = size;
    };
    switch (p.sqlType) {
        case SQL_SHORT: numeric("smallint", 4, 2); break;
        case SQL_LONG: numeric("integer", 9, 4); break;
        case SQL_INT64: numeric("bigint", 18, 8); break;
        case SQL_FLOAT: type = "float"; bytes = 4; break;
        case SQL_DOUBLE: type = "double precision"; bytes = 8; break;
        case SQL_TIMESTAMP: type = "timestamp"; bytes = 8; break;
        case SQL_TYPE_DATE: type = "date"; bytes = 4; break;
        case SQL_TYPE_TIME: type = "time"; bytes = 4; break;
        case SQL_BOOLEAN: type = "boolean"; bytes = 1; break;
        case SQL_TEXT:
        case SQL_VARYING: {
            const CharSet* charSet = FindCharSet(p.charSet);
            if (!charSet) return false;
            // As long as the longest value: a value too long for its column
            // fails at the column, with the engine's own message.
            const std::size_t length = std::max<std::size_t>(1, p.longestText);
            bytes = length * charSet->bytesPerChar + 2;
            if (bytes - 2 > kLongestVarchar) return false;
            type = "varchar(" + std::to_string(length) + ") character set " + charSet->name;
            break;
        }
        default: return false;
    }
    bytes = (bytes + 7) / 8 * 8 + 2;   // alignment and the null flag
    return true;
}

void ReplaceRow(std::string& out, const std::string& pattern, const std::string& row) {
    for (std::size_t at = 0; at < pattern.size();) {
        const std::size_t mark = pattern.find("%R", at);
        if (mark == std::string::npos) {
            out.append(pattern, at, std::string::npos);
            return;
        }
        out.append(pattern, at, mark - at);
        out += row;
        at = mark + 2;
    }
}

}  // namespace

std::size_t Utf8Length(std::string_view text) {
    std::size_t count = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++count;
    return count;
}

std::optional<BlockPlan> PlanBlocks(std::string_view sql, const std::vector<BlockParameter>& parameters,
                                    std::size_t rows) {
    BlockPlan plan;
    // Each "?" outside literals, quoted names and comments becomes ":p<row>_<n>".
    std::size_t next = 0;
    for (std::size_t i = 0; i < sql.size(); ++i) {
        const char c = sql[i];
        if (c == '\'' || c == '"') {
            const std::size_t end = sql.find(c, i + 1);
            if (end == std::string_view::npos) return std::nullopt;
            plan.statement.append(sql.substr(i, end - i + 1));
            i = end;   // a doubled quote reads as two literals side by side
        } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
            const std::size_t end = sql.find('\n', i);
            if (end == std::string_view::npos) break;
            plan.statement += '\n';
            i = end;
        } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
            const std::size_t end = sql.find("*/", i + 2);
            if (end == std::string_view::npos) return std::nullopt;
            plan.statement += ' ';
            i = end + 1;
        } else if (c == '?') {
            plan.statement += ":p%R_" + std::to_string(next++);
        } else if (c == '%') {
            return std::nullopt;   // keeps "%R" unambiguous
        } else {
            plan.statement += c;
        }
    }
    if (next != parameters.size()) return std::nullopt;

    std::size_t rowText = plan.statement.size() + 60, rowMessage = 0;
    for (std::size_t n = 0; n < parameters.size(); ++n) {
        std::string type;
        std::size_t bytes = 0;
        if (!Declare(parameters[n], type, bytes)) return std::nullopt;
        plan.declarations.push_back("p%R_" + std::to_string(n) + " " + type + " = ?");
        rowText += plan.declarations.back().size() + 8;
        rowMessage += bytes;
    }
    plan.rowsPerBlock = std::min({kMostRowsPerBlock, rows, kTextBudget / rowText, kMessageBudget / rowMessage});
    if (plan.rowsPerBlock < 2) return std::nullopt;
    return plan;
}

std::string BlockSql(const BlockPlan& plan, std::size_t rows) {
    std::string sql = "execute block (";
    for (std::size_t r = 0; r < rows; ++r) {
        const std::string row = std::to_string(r);
        for (std::size_t n = 0; n < plan.declarations.size(); ++n) {
            if (r > 0 || n > 0) sql += ", ";
            ReplaceRow(sql, plan.declarations[n], row);
        }
    }
    sql += ")\nreturns (affected_rows bigint)\nas\nbegin\n  affected_rows = 0;\n";
    for (std::size_t r = 0; r < rows; ++r) {
        sql += "  ";
        ReplaceRow(sql, plan.statement, std::to_string(r));
        sql += ";\n  affected_rows = affected_rows + row_count;\n";
    }
    sql += "  suspend;\nend";
    return sql;
}

}  // namespace db
