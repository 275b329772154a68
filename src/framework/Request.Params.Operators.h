#pragma once
// The operator table: everything a filter operator is, one row each, read by
// the filter builder (Request.Params.SQL) in place of switches on the operator.
#include <cstddef>

#include "framework/Request.Params.Types.h"

// Everything an operator is, in one row of the operator table.
struct TCondicaoRow {
    TCondicaoFiltro condition;
    const char* shortName;  // as the requests write it
    // Values it reads (a list: at least this many). An operator that reads
    // none tests for null, and its plain condition ends with a blank.
    std::size_t valuesTaken;
    // Equality: an entry without a value leaves its parameter unset, and a
    // fixed dictionary condition is described by its caption alone.
    bool valueOptional;
    bool negated;           // " not " in the condition, "não " in the phrase
    const char* datePart;   // "month"/"year": compares that part of a date; nullptr otherwise
    bool list;              // compares with a list of values: "in (...)"
    // The comparison after the column, or in place of every "?" of a
    // dictionary fragment: "{p}" is the parameter's name, "{not}" the
    // negation, "{%}" the quoted percent sign.
    const char* sqlTail;
    // The description: "{label}", "{not}", "{1}" and "{2}" (the values),
    // "{list}" (all of them), "{month}" (the first as a month's abbreviation).
    const char* phrase;
};
const TCondicaoRow& CondicaoRow(TCondicaoFiltro ACondicao);
