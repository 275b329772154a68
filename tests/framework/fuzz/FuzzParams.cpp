// Fuzzes the "fields", "commands" and "sort" parameters through the parameter
// handler into a query, and checks what would reach the database: whatever
// the input, the SQL text holds nothing of the request but validated
// identifiers (column references and parameter names made from them). Values
// only ever travel as bound parameters.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "framework/Request.Params.SQL.h"
#include "framework/Request.Params.h"
#include "platform/db/Query.h"

namespace {

// The trusted side: the product's dictionary fragments (no numbers, only the
// literal 'S'), so that anything else in the text must have come from the request.
class FixedDictionary : public IDataDictionary {
public:
    std::string GetFilterSQL(const std::string& id) override {
        if (id == "1") return "cvx.id_ass_cvx ?";
        if (id == "2") return "cvx.arquivado_cvx = 'S'";
        if (id == "3") return "exists(select ftr.id_ftr from doc_corvexa_tramite ftr where ftr.id_org_ftr ?)";
        return "";
    }
    std::string GetFilterAttributeName(const std::string&) override { return "ID_ASS_CVX"; }
    std::string GetFilterCaption(const std::string&) override { return "Filtro"; }
    std::string GetAttributeCaption(const std::string& name) override { return name; }
};

const char* const kBaseSQL = "select cvx.id_cvx from doc_corvexa cvx";

[[noreturn]] void Violation(const std::string& sql, const char* why) {
    std::fprintf(stderr, "invariant broken (%s) in SQL:\n%s\n", why, sql.c_str());
    std::abort();
}

bool IsIdentifierChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
}

// Every character of the statement must belong to an identifier, a ":name"
// parameter, the literals '%' and 'S', blanks, the builder's operators, or
// the trusted fragments above.
void CheckStatement(const std::string& sql) {
    int depth = 0;
    for (std::size_t at = 0; at < sql.size();) {
        const char c = sql[at];
        if (c == ' ' || c == '\n') {
            ++at;
        } else if (c == '\'') {
            if (sql.compare(at, 3, "'%'") != 0 && sql.compare(at, 3, "'S'") != 0) Violation(sql, "string literal");
            at += 3;
        } else if (c == ':') {
            ++at;
            if (at >= sql.size() || !IsIdentifierChar(sql[at])) Violation(sql, "lone colon");
            while (at < sql.size() && IsIdentifierChar(sql[at])) ++at;
        } else if (c >= '0' && c <= '9') {
            Violation(sql, "number outside an identifier");
        } else if (IsIdentifierChar(c)) {
            while (at < sql.size() && (IsIdentifierChar(sql[at]) || sql[at] == '.')) ++at;
        } else if (c == '(' || c == ')') {
            depth += c == '(' ? 1 : -1;
            if (depth < 0) Violation(sql, "unbalanced parenthesis");
            ++at;
        } else if (c == '=' || c == '<' || c == '>' || c == ',' || c == '?') {
            // "?" only comes from a dictionary fragment that month or year
            // equality wraps whole; the database refuses it when it runs.
            ++at;
        } else if (c == '|' && at + 1 < sql.size() && sql[at + 1] == '|') {
            at += 2;
        } else {
            Violation(sql, "character outside the builder's vocabulary");
        }
    }
    if (depth != 0) Violation(sql, "unbalanced parenthesis");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const bool withMacros = input.ConsumeBool();
    const bool describe = input.ConsumeBool();
    TQueryParams params;
    params["fields"] = input.ConsumeRandomLengthString(256);
    params["commands"] = input.ConsumeRandomLengthString(64);
    const std::string queryName = input.ConsumeBool() ? "qryPrincipal" : "";
    params["sort"] = input.ConsumeRemainingBytesAsString();
    if (describe) params["x-generate-filter-description"] = "";

    db::Query query;
    query.SetName("qryPrincipal");
    query.SQL().Add(kBaseSQL);
    if (withMacros) {
        query.SQL().Add("!filters");
        query.SQL().Add("!sort");
    }
    TParamsHandler handler([] { return std::unique_ptr<IDataDictionary>(std::make_unique<FixedDictionary>()); });
    try {
        handler.Query(query).QueryParams(params);
        handler.HandlerParamsFields().HandlerParamsCommands().HandlerParamsSort("sort", queryName);
    } catch (const corvexa::Exception&) {
        // Refused input (or a date-like column without a connection to look
        // its type up): whatever was written before must still be clean.
    }
    CheckStatement(query.ExpandedSQL());
    return 0;
}
