/*
 * Holds the table of filter operators and the text checks that decide which column references and
 * order expressions may be written into SQL. An operator's short name is searched for in the
 * table, while its enumeration value indexes it directly. The reference check and the order check
 * share one small scanner built on identifier lengths, where a length of 0 means refusal. The
 * remaining functions cut comma-separated entries into pieces, count their values and merge
 * matching bounds. Nothing here keeps state between calls.
 */
#include "framework/Request.Params.Types.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "framework/Request.Params.Operators.h"

namespace {

using C = TCondicaoFiltro;

// In the order of the enumeration.
// clang-format off
constexpr std::array<TCondicaoRow, 20> kOperators = {{
//   operator          name      values optional negated date part list   SQL tail                                             phrase
    {C::IGUAL,         "eq",     1, true,  false, nullptr, false, " = :{p}",                                        "{label} igual a {1}"},
    {C::MAIOR,         "gt",     1, false, false, nullptr, false, " > :{p}",                                        "{label} seja maior que {1}"},
    {C::MAIOR_IGUAL,   "ge",     1, false, false, nullptr, false, " >= :{p}",                                       "{label} maior ou igual a {1}"},
    {C::MENOR,         "lt",     1, false, false, nullptr, false, " < :{p}",                                        "{label} menor que {1}"},
    {C::MENOR_IGUAL,   "le",     1, false, false, nullptr, false, " <= :{p}",                                       "{label} menor ou igual a {1}"},
    {C::DIFERENTE,     "ne",     1, false, false, nullptr, false, " <> :{p}",                                       "{label} diferente de {1}"},
    {C::INTERVALO,     "gap",    2, false, false, nullptr, false, " {not} between :FIRST_VALUE_{p} and :SECOND_VALUE_{p}", "{label} {not}entre {1} e {2}"},
    {C::COMECE,        "begin",  1, false, false, nullptr, false, " {not} like :{p} || {%}",                        "{label} que {not} comece com {1}"},
    {C::CONTENHA,      "c",      1, false, false, nullptr, false, " {not} like {%} || :{p} || {%}",                 "{label} que {not} contenha {1}"},
    {C::TERMINE,       "eeq",    1, false, false, nullptr, false, " {not} like {%} || :{p}",                        "{label} que {not}termine com {1}"},
    {C::NAO_NULO,      "nnull",  0, false, true,  nullptr, false, " is not null",                                   "{label} {not}nulo"},
    {C::NULO,          "null",   0, false, false, nullptr, false, " is null",                                       "{label} {not}nulo"},
    {C::SEQUENCIA,     "seq",    1, false, false, nullptr, true,  " {not} in (",                                    "{label} {not}seja ({list})"},
    {C::INTERVALO_NAO, "ngap",   2, false, true,  nullptr, false, " {not} between :FIRST_VALUE_{p} and :SECOND_VALUE_{p}", "{label} {not}entre {1} e {2}"},
    {C::COMECE_NAO,    "nbegin", 1, false, true,  nullptr, false, " {not} like :{p} || {%}",                        "{label} que {not} comece com {1}"},
    {C::CONTENHA_NAO,  "nc",     1, false, true,  nullptr, false, " {not} like {%} || :{p} || {%}",                 "{label} que {not} contenha {1}"},
    {C::TERMINE_NAO,   "neeq",   1, false, true,  nullptr, false, " {not} like {%} || :{p}",                        "{label} que {not}termine com {1}"},
    {C::SEQUENCIA_NAO, "nseq",   1, false, true,  nullptr, true,  " {not} in (",                                    "{label} {not}seja ({list})"},
    {C::MES_IGUAL,     "meq",    1, false, false, "month", false, " = :{p}",                                        "Mês da data de {label} igual a {month}"},
    {C::ANO_IGUAL,     "yeq",    1, false, false, "year",  false, " = :{p}",                                        "Ano da data de {label} igual a {1}"},
}};
// clang-format on

constexpr bool RowsFollowTheEnumeration() {
    for (std::size_t i = 0; i < kOperators.size(); ++i)
        if (static_cast<std::size_t>(kOperators[i].condition) != i) return false;
    return true;
}
// Rows are fetched by using the enumeration value as the index, so a row moved out of place would
// silently give another operator's SQL. This stops the build instead.
static_assert(RowsFollowTheEnumeration());

// The ranges are spelled out so that the result does not depend on the locale. Quotes, accented
// letters and a leading digit are refused, so a bare position such as "1" is not a column.
bool IsIdentifierStart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$';
}

bool IsIdentifierPart(char c) { return IsIdentifierStart(c) || (c >= '0' && c <= '9'); }

// Length of the identifier at the start of the text; 0 when there is none.
std::size_t IdentifierLength(std::string_view text) {
    if (text.empty() || !IsIdentifierStart(text[0])) return 0;
    std::size_t length = 1;
    while (length < text.size() && IsIdentifierPart(text[length])) ++length;
    return length;
}

// Words the database reads, unqualified, as a value of the session or the
// statement rather than as a column: as a filter they would let a caller
// read the database user, role, connection or transaction piece by piece.
constexpr std::array<std::string_view, 18> kContextVariables = {
    "CURRENT_CONNECTION", "CURRENT_DATE", "CURRENT_ROLE", "CURRENT_TIME", "CURRENT_TIMESTAMP",
    "CURRENT_TRANSACTION", "CURRENT_USER", "DELETING", "GDSCODE", "INSERTING", "LOCALTIME",
    "LOCALTIMESTAMP", "RESETTING", "ROW_COUNT", "SQLCODE", "SQLSTATE", "UPDATING", "USER"};

// The whole name must match, in any case: "user" is caught, "USER_ID" is not.
bool IsContextVariable(std::string_view name) {
    return std::any_of(kContextVariables.begin(), kContextVariables.end(),
                       [name](std::string_view variable) { return corvexa::EqualsIgnoringCase(name, variable); });
}

// Length of the column reference ("col" or "alias.col") at the start of the
// text; 0 when there is none.
std::size_t ColumnReferenceLength(std::string_view text) {
    // For "P.NAME" the first part has length 1 and the second 4, giving 1 + 1 + 4 = 6. At most two
    // parts are taken: "A.B.C" gives 3, and the leftover ".C" makes the callers refuse the text.
    const std::size_t first = IdentifierLength(text);
    if (first == 0) return 0;
    if (first < text.size() && text[first] == '.') {
        const std::size_t second = IdentifierLength(text.substr(first + 1));
        if (second == 0) return 0;  // "alias." or "alias.1x": not a reference
        return first + 1 + second;
    }
    // Reached only by names without an alias, since a qualified one such as "P.USER" has already
    // returned as a column.
    if (IsContextVariable(text.substr(0, first))) return 0;
    return first;
}

// Scans an order expression; reports whether it is valid and whether one of
// its columns carries a direction word.
struct OrderScan {
    // Starts false so that each early return of the scan means refusal; it becomes true only when
    // the text ends right after a complete item.
    bool valid = false;
    // May be true although the expression is invalid, as for "NAME desc,", so it says nothing
    // about validity by itself.
    bool hasDirection = false;
};

// Reads items of the form column, optional direction, separated by commas. In "NAME desc, P.ID" it
// takes "NAME", the blank and "desc", steps over the comma at index 9, then takes "P.ID" up to the
// end. An empty text and a trailing comma both fail, because a column must follow. Only the space
// counts as a blank, so tabs and line breaks are refused.
OrderScan ScanOrderExpression(std::string_view text) {
    OrderScan scan;
    std::size_t at = 0;
    auto skipBlanks = [&] {
        while (at < text.size() && text[at] == ' ') ++at;
    };
    for (;;) {
        skipBlanks();
        const std::size_t column = ColumnReferenceLength(text.substr(at));
        if (column == 0) return scan;
        at += column;
        const std::size_t afterColumn = at;
        skipBlanks();
        if (at > afterColumn) {  // a direction word may follow the blanks
            const std::size_t word = IdentifierLength(text.substr(at));
            if (word > 0) {
                const std::string_view direction = text.substr(at, word);
                // Any other word ends the scan as invalid, which keeps functions, keywords and
                // further SQL out of the order clause.
                if (!corvexa::EqualsIgnoringCase(direction, "asc") && !corvexa::EqualsIgnoringCase(direction, "desc")) return scan;
                scan.hasDirection = true;
                at += word;
                skipBlanks();
            }
        }
        if (at == text.size()) {
            scan.valid = true;
            return scan;
        }
        // After an item only a comma may follow, so "NAME desc nulls first" is refused at "nulls".
        if (text[at] != ',') return scan;
        ++at;
    }
}

}  // namespace

// A value outside the table throws std::out_of_range. The reference points into a constant table,
// so it stays valid for the whole run.
const TCondicaoRow& CondicaoRow(TCondicaoFiltro ACondicao) {
    return kOperators.at(static_cast<std::size_t>(ACondicao));
}

// The comparison is exact, including case. A name found in no row gives ANO_IGUAL, the same result
// as "yeq".
TCondicaoFiltro CondicaoFromShortName(std::string_view AShortName) {
    for (const auto& op : kOperators)
        if (AShortName == op.shortName) return op.condition;
    return TCondicaoFiltro::ANO_IGUAL;
}

const char* CondicaoToShortName(TCondicaoFiltro ACondicao) { return CondicaoRow(ACondicao).shortName; }

bool CondicaoIsNegated(TCondicaoFiltro ACondicao) { return CondicaoRow(ACondicao).negated;
}

bool TFilter::IsDictionaryFilter() const { return !RequestParams::Trim(FieldId).empty(); }

namespace RequestParams {

// Empty pieces are kept, so n separators give n + 1 pieces: "A,,B" gives "A", "" and "B". Even an
// empty text gives one empty piece, so the first element can be read without a check.
std::vector<std::string> Split(std::string_view AText, char ASeparator) {
    std::vector<std::string> pieces;
    std::size_t from = 0;
    for (std::size_t at = AText.find(ASeparator); at != std::string_view::npos; at = AText.find(ASeparator, from)) {
        pieces.emplace_back(AText.substr(from, at - from));
        from = at + 1;
    }
    pieces.emplace_back(AText.substr(from));
    return pieces;
}

// The first two commas set off the column and the operator, and each comma from the second on
// starts a value: "DATA,gap,1,5" has three commas and so two values. "DATA,null" has one comma and
// gives 0.
std::size_t EntryValueCount(std::string_view AEntry) {
    const auto commas = static_cast<std::size_t>(std::count(AEntry.begin(), AEntry.end(), ','));
    return commas > 1 ? commas - 1 : 0;
}

bool IsColumnReference(std::string_view AText) {
    // The scanned length must cover the whole text, or anything could trail a valid column. The
    // test for empty is needed because an empty text has length 0 and size 0, which would compare
    // equal.
    return !AText.empty() && ColumnReferenceLength(AText) == AText.size();
}

bool IsOrderExpression(std::string_view AText) { return ScanOrderExpression(AText).valid; }

bool OrderExpressionHasDirection(std::string_view AText) { return ScanOrderExpression(AText).hasDirection; }

// Replaces a lower and an upper bound on the same column and value with one equality: "D,ge,5" and
// "D,le,5" become "D,eq,5". Merged entries go to the end, so the order of the input is not kept;
// the others stay as they are.
std::vector<std::string> MergeRanges(const std::vector<std::string>& AEntries) {
    std::vector<std::string> working = AEntries;
    auto removeFirst = [&working](const std::string& entry) {
        auto found = std::find(working.begin(), working.end(), entry);
        if (found == working.end()) return false;
        working.erase(found);
        return true;
    };
    // Walks the untouched input while the copy is changed, so erasing and appending cannot disturb
    // the iteration.
    for (const auto& entry : AEntries) {
        const auto parts = Split(entry, ',');
        if (parts.size() < 3) continue;
        const char* opposite = nullptr;
        if (parts[1] == "gt")
            opposite = "lt";
        else if (parts[1] == "ge")
            opposite = "le";
        else if (parts[1] == "lt")
            opposite = "gt";
        else if (parts[1] == "le")
            opposite = "ge";
        if (!opposite) continue;
        // The counterpart is sought as exact text, so "D,le,5.0" does not pair with "D,ge,5", nor
        // does a column written in another case.
        const std::string counterpart = parts[0] + "," + opposite + "," + parts[2];
        // Both bounds must still be waiting: an entry already merged with an
        // earlier one is not merged a second time.
        if (std::find(working.begin(), working.end(), counterpart) == working.end() ||
            std::find(working.begin(), working.end(), entry) == working.end())
            continue;
        removeFirst(counterpart);
        removeFirst(entry);
        working.push_back(parts[0] + ",eq," + parts[2]);
    }
    return working;
}

// A missing key and a blank value give the same answer, and find keeps the look-up from adding the
// key.
bool HasValue(const TQueryParams& AParams, const std::string& AKey) {
    const auto found = AParams.find(AKey);
    return found != AParams.end() && !Trim(found->second).empty();
}

}  // namespace RequestParams

