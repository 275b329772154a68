/*
 * Copies SQL text from left to right and swaps each marker of the wanted kind for the callback's
 * text. Quoted spans and comments are recognised first and copied whole, so a marker character
 * inside them does not reach the callback. One call handles one kind; markers of the other kind
 * pass through as plain text.
 */
#include "platform/db/SqlScanner.h"

#include <cctype>

namespace db {
namespace {
bool IsNameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$'; }
}  // namespace

std::string ScanSql(const std::string& sql,
                    const std::function<std::string(SqlMarker, const std::string&)>& onMarker, SqlMarker wanted) {
    std::string out;
    out.reserve(sql.size());
    const std::size_t n = sql.size();
    std::size_t i = 0;
    while (i < n) {
        char c = sql[i];
        if (c == '\'' || c == '"') {
            // Literal or quoted identifier; a doubled quote stays inside.
            std::size_t j = i + 1;
            while (j < n) {
                if (sql[j] == c) {
                    if (j + 1 < n && sql[j + 1] == c) { j += 2; continue; }
                    break;
                }
                ++j;
            }
            std::size_t end = j < n ? j + 1 : n;
            out.append(sql, i, end - i);
            i = end;
        } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
            std::size_t end = sql.find('\n', i);
            // The newline is left for the next pass, which copies it as ordinary text.
            end = end == std::string::npos ? n : end;
            out.append(sql, i, end - i);
            i = end;
        } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
            std::size_t end = sql.find("*/", i + 2);
            end = end == std::string::npos ? n : end + 2;
            out.append(sql, i, end - i);
            i = end;
        } else if ((c == '!' && wanted == SqlMarker::Macro) || (c == ':' && wanted == SqlMarker::Param)) {
            // A marker needs a letter or underscore next, so ":1" is copied as it stands.
            if (i + 1 < n && IsNameStart(sql[i + 1])) {
                std::size_t j = i + 1;
                while (j < n && IsNameChar(sql[j])) ++j;
                // The callback's text is appended without being scanned, so markers inside it stay
                // unexpanded.
                out += onMarker(wanted, sql.substr(i + 1, j - i - 1));
                i = j;
            } else {
                out += c;
                ++i;
            }
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

}  // namespace db
