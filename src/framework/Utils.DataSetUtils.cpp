/*
 * Offers stateless operations on SQL texts, query parameter arrays and master-detail datasets. The
 * SQL part searches text and does not parse it: RemoverSubSelect strips nested selects, WhereAnd
 * and GetTableNameByQuery examine what remains, and OpenEmptyDataSet and GetEmptySQL build on
 * WhereAnd. The dataset part acts directly on the objects passed in, and several methods move the
 * current row. Walks through ForEachDetail reach a parent before its details. GetKeyFields asks
 * the database catalogue, and GetKeyField and GetEmptySQL rest on its answer.
 */
#include "framework/Utils.DataSetUtils.h"

#include <algorithm>
#include <map>
#include <cctype>

#include "platform/base/Regional.h"
#include "platform/base/Text.h"

namespace {

using corvexa::Lower;
using corvexa::Upper;

// The search resumes behind the inserted text, so a replacement that contains `from` is not
// replaced again. `from` must not be empty: an empty text is found everywhere and the loop would
// not end.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// Depth-first, with each detail handled before its own details. The dataset passed in does not get
// the action itself; callers treat it separately, before or after the walk as their order
// requires.
void ForEachDetail(db::DataSet& dataSet, const std::function<void(db::DataSet&)>& action) {
    for (db::DataSet* detail : dataSet.Details()) {
        action(*detail);
        ForEachDetail(*detail, action);
    }
}

}  // namespace

// ------------------------------------------------------------------ SQL text

std::string TDataSetUtils::RemoverSubSelect(const std::string& commandText) {
    std::string text = commandText;
    // Two blanks in a row go away entirely (not one blank for two).
    for (std::size_t at = text.find("  "); at != std::string::npos; at = text.find("  ")) text.erase(at, 2);
    // A blank right after "(" goes, once the text before it is not blank.
    std::string compact;
    for (char c : text) {
        if (c == ' ' && !compact.empty() && compact.back() == '(' &&
            !corvexa::IsBlank(compact))
            continue;
        compact += c;
    }
    ReplaceAll(compact, "\r\n", "");
    std::string result;
    int depth = 0;
    for (std::size_t i = 0; i < compact.size(); ++i) {
        char c = compact[i];
        // Only a "(" directly followed by "select", in any case, starts a removal. From here on
        // depth counts the parentheses still open inside the sub-select.
        if (c == '(' && Lower(compact.substr(i + 1, 6)) == "select") {
            ++depth;
            continue;
        }
        if (c == ')' && depth > 0) {
            --depth;
            continue;
        }
        // Ordinary parentheses inside a sub-select count as well. In "(select max(x) from t)"
        // depth goes 1, 2, 1, 0, so the removal ends at the last ")" and not behind max(x).
        // Outside a sub-select depth stays 0 and parentheses are kept.
        if (c == '(' && depth > 0) ++depth;
        if (depth == 0) result += c;
    }
    return result;
}

// Sub-selects are removed first so that their conditions do not count: "select (select x from b
// where y) from a" still answers " where ".
std::string TDataSetUtils::WhereAnd(const std::string& commandText) {
    return Lower(RemoverSubSelect(commandText)).find("where") != std::string::npos ? " and " : " where ";
}

// ------------------------------------------------------------------ batches

std::size_t TDataSetUtils::IncArraySize(db::Query& query, std::size_t value) {
    std::size_t before = query.ArraySize();
    query.SetArraySize(before + value);
    return before;
}

bool TDataSetUtils::ExecutarArrayDML(db::Query& query, const std::string& errorHelp) {
    std::size_t size = query.ArraySize();
    if (size == 0) return true;
    try {
        // Only totals are compared: 10 parameter rows with 9 affected rows give false although the
        // database reported no error.
        return query.Execute(size) == static_cast<std::int64_t>(size);
    } catch (const std::exception& e) {
        throw EDataSetUtilsError(errorHelp + "\r\n" + e.what());
    }
}

// A minimum of 0 flushes whatever is queued, and an empty array simply answers true. The array is
// reset after a false answer too, but not when the run throws, since the exception leaves before
// the reset.
bool TDataSetUtils::ExecutarArrayDML(db::Query& query, std::size_t minArraySize) {
    if (query.ArraySize() < minArraySize) return true;
    bool result = ExecutarArrayDML(query, std::string());
    query.SetArraySize(0);
    return result;
}

// Array sizes are left as they are here, unlike in the threshold overload. Queries that ran before
// the one answering false are not undone.
bool TDataSetUtils::ExecutarArrayDML(const TFDQuerys& querys) {
    for (db::Query* query : querys)
        if (!ExecutarArrayDML(*query, std::string())) return false;
    return true;
}

// ------------------------------------------------------------------ datasets

void TDataSetUtils::ClearFields(const std::vector<db::Field*>& fields) {
    for (db::Field* field : fields) field->Clear();
}

void TDataSetUtils::EmptyDataSet(db::MemTable& dataSet) {
    // A closed table is created first, so callers need not open it before emptying it.
    if (!dataSet.Active()) dataSet.CreateDataSet();
    dataSet.EmptyRows();
}

// The details are enabled before the master, the reverse of DisableDetailControls, so the master's
// controls are the first to be disabled and the last to come back.
void TDataSetUtils::EnableDetailControls(db::DataSet& dataSet) {
    ForEachDetail(dataSet, [](db::DataSet& d) { d.EnableControls(); });
    dataSet.EnableControls();
}

void TDataSetUtils::DisableDetailControls(db::DataSet& dataSet) {
    dataSet.DisableControls();
    ForEachDetail(dataSet, [](db::DataSet& d) { d.DisableControls(); });
}

void TDataSetUtils::MoveRecordTo(db::DataSet& dataSet, const std::string& fieldNameId, const std::string& fieldNameOrder,
                                 int direction) {
    if (dataSet.IsEmpty() || (direction != -1 && direction != 1)) return;
    int recNo = dataSet.RecNo();
    int neighbour = recNo + direction;
    if (neighbour < 1 || neighbour > static_cast<int>(dataSet.RecordCount())) return;
    // The id is read before any move because Locate needs it at the end: once the rows are sorted
    // again, recNo may belong to another row.
    db::Value id = dataSet.FieldByName(fieldNameId).GetValue();
    db::Value order = dataSet.FieldByName(fieldNameOrder).GetValue();
    dataSet.SetRecNo(neighbour);
    db::Value otherOrder = dataSet.FieldByName(fieldNameOrder).GetValue();
    // FieldByName refers to the current row, so each SetRecNo decides whose value is written.
    // Moving a row with order 2 up past one with order 1 writes 2 to the neighbour here, then 1 to
    // the moved row.
    dataSet.FieldByName(fieldNameOrder).SetValue(order);
    dataSet.SetRecNo(recNo);
    dataSet.FieldByName(fieldNameOrder).SetValue(otherOrder);
    // A sorted dataset may have reordered the rows: find the moved row again.
    if (!dataSet.IndexFieldNames().empty()) dataSet.SetIndexFieldNames(dataSet.IndexFieldNames());
    dataSet.Locate(fieldNameId, id);
}

void TDataSetUtils::NullToZero(db::Field& field) {
    if (field.IsNull()) field.SetValue(db::Value{std::int32_t{0}});
}

void TDataSetUtils::OpenEmptyDataSet(db::DataSet& dataSet) {
    // The dataset passed in is not opened, only its details. The early return skips an open detail
    // and keeps its rows, but the walk still goes on to that detail's own details.
    ForEachDetail(dataSet, [](db::DataSet& detail) {
        if (detail.Active()) return;
        if (auto* query = dynamic_cast<db::Query*>(&detail)) {
            // The condition becomes part of the query's own SQL text and stays there after the
            // call.
            query->SQL().Add(WhereAnd(query->SQL().Text()) + " 1 <> 1");
            query->Open();
        } else if (auto* table = dynamic_cast<db::MemTable*>(&detail)) {
            table->CreateDataSet();
        }
    });
}

void TDataSetUtils::FiltrarDataSet(const std::string& value, const std::vector<std::string>& fields,
                                   db::DataSet& dataSet) {
    const bool blank = corvexa::IsBlank(value, corvexa::Blanks::SpaceAndTab);
    if (blank || fields.empty()) {
        dataSet.SetFilter({}, nullptr);
        return;
    }
    // Both sides are put in upper case, here and in the predicate, which is what makes the match
    // independent of case.
    std::string upperValue = Upper(value);
    std::string text;
    // The text states the same test as the predicate: "ab" over X and Y gives " (upper(X) like
    // '%AB%') OR (upper(Y) like '%AB%')".
    for (std::size_t i = 0; i < fields.size(); ++i)
        text += (i ? " OR" : "") + std::string(" (upper(") + fields[i] + ") like '%" + upperValue + "%')";
    // The field names and the value are captured by copy, so the predicate does not depend on the
    // caller's arguments after this call.
    dataSet.SetFilter(text, [fields, upperValue](const db::DataSet& ds) {
        auto& rows = const_cast<db::DataSet&>(ds);
        for (const std::string& name : fields)
            if (Upper(rows.FieldByName(name).AsString()).find(upperValue) != std::string::npos) return true;
        return false;
    });
}

std::string TDataSetUtils::FormatLogValue(db::FieldType fieldType, const db::Value& value) {
    if (db::IsNull(value)) return "Em branco";
    // An empty text is logged like null, so a change between the two shows the same words on both
    // sides.
    if (auto* s = std::get_if<std::string>(&value); s && s->empty()) return "Em branco";
    try {
        switch (fieldType) {
            case db::FieldType::SmallInt:
            case db::FieldType::Integer:
            case db::FieldType::LargeInt:
                return std::to_string(std::get<std::int64_t>(db::ConvertToType(value, db::FieldType::LargeInt)));
            case db::FieldType::Float:
            case db::FieldType::Decimal: {
                // Thousands and decimal separators as people here write them: 1.234,50
                db::Decimal d = std::get<db::Decimal>(db::ConvertToType(value, db::FieldType::Decimal, 2));
                std::string digits = d.ToString();
                // The sign is taken off before grouping, or it would count as a digit and -123
                // would come out as "-.123".
                bool negative = digits[0] == '-';
                if (negative) digits.erase(0, 1);
                std::string whole = digits.substr(0, digits.find('.'));
                std::string grouped;
                for (std::size_t i = 0; i < whole.size(); ++i) {
                    // A point goes in wherever a multiple of three digits remains, except at the
                    // start: 1234567 gets one before the 2 and one before the 5, giving 1.234.567.
                    if (i && (whole.size() - i) % 3 == 0) grouped += '.';
                    grouped += whole[i];
                }
                return (negative ? "-" : "") + grouped + "," + digits.substr(digits.find('.') + 1);
            }
            case db::FieldType::Boolean:
                return std::get<bool>(db::ConvertToType(value, db::FieldType::Boolean)) ? "S" : "N";
            case db::FieldType::Date: {
                db::Date d = std::get<db::Date>(db::ConvertToType(value, db::FieldType::Date));
                return corvexa::regional::DayMonthYearText(d.day, d.month, d.year);
            }
            case db::FieldType::Time: {
                db::Time t = std::get<db::Time>(db::ConvertToType(value, db::FieldType::Time));
                char b[16];
                std::snprintf(b, sizeof b, "%02d:%02d:%02d", t.hour, t.minute, t.second);
                return b;
            }
            case db::FieldType::DateTime: {
                db::DateTime t = std::get<db::DateTime>(db::ConvertToType(value, db::FieldType::DateTime));
                return corvexa::regional::DayMonthYearTimeText(t.date.day, t.date.month, t.date.year, t.time.hour,
                                                               t.time.minute, t.time.second);
            }
            // The content of a blob stays out of the log; only this marker is written.
            case db::FieldType::Blob: return "Binário";
            default: break;
        }
    } catch (const db::EConversionError&) {
        // A value that does not fit the field type is logged as it came.
    }
    // Reached by field types without a case above and by values whose conversion failed.
    return db::ValueToDisplayText(value);
}

void TDataSetUtils::CloseDetailDataSets(db::DataSet& dataSet) {
    // The parent is reopened before the walk, and the walk also goes parent first, so a detail is
    // reopened after the dataset it depends on.
    dataSet.Close();
    dataSet.Open();
    ForEachDetail(dataSet, [](db::DataSet& detail) {
        detail.Close();
        detail.Open();
    });
}

void TDataSetUtils::CopyDetailDataSet(db::DataSet& dataSet, db::DataSet& source) {
    // Master and link fields are saved before the link is cleared, because they are needed to
    // restore it. Fields A and B are joined as "A;B".
    db::DataSet* master = dataSet.Master();
    std::string links;
    for (const std::string& name : dataSet.MasterFields()) links += (links.empty() ? "" : ";") + name;
    dataSet.SetMasterSource(nullptr, {});
    try {
        if (!source.IsEmpty()) {
            // The loop runs through every row of the source, so its position is remembered and set
            // again afterwards.
            int position = source.RecNo();
            source.DisableControls();
            for (source.First(); !source.Eof(); source.Next()) {
                dataSet.Append();
                // Fields are matched by name, not by position; source fields without a counterpart
                // in the target are skipped.
                for (std::size_t i = 0; i < source.FieldCount(); ++i)
                    if (db::Field* target = dataSet.FindField(source.Fields(i).FieldName()))
                        target->SetValue(source.Fields(i).GetValue());
            }
            source.SetRecNo(position);
            source.EnableControls();
        }
    } catch (...) {
        // The link is restored on failure too, so the dataset does not stay detached. Rows
        // appended before the failure remain.
        dataSet.SetMasterSource(master, links);
        throw;
    }
    dataSet.SetMasterSource(master, links);
}

void TDataSetUtils::CreateNewField(db::DataSet& dataSet, const std::string& fieldName, db::FieldType fieldType,
                                   int size) {
    // Tested before the Active check, so asking again for an existing field on an open dataset
    // returns quietly and does not throw.
    if (dataSet.FindField(fieldName)) return;
    if (dataSet.Active())
        throw EDataSetUtilsError("Field '" + fieldName + "' must be created before '" + dataSet.Name() + "' opens");
    db::Field& field = dataSet.AddCalculatedField(db::FieldDef{fieldName, fieldType, size});
    field.SetVisible(false);
}

void TDataSetUtils::DeleteDetailDataSets(db::DataSet& dataSet, bool master) {
    for (db::DataSet* detail : dataSet.Details()) {
        // Each pass makes the first row current and removes it through the recursive call, which
        // empties that row's own details beforehand. Children therefore go before their parent at
        // every level.
        while (!detail->IsEmpty()) {
            detail->First();
            DeleteDetailDataSets(*detail, true);
        }
    }
    if (master) {
        if (!dataSet.IsEmpty()) dataSet.Delete();
    } else {
        // Without master the same treatment is repeated row by row until none is left; with it,
        // only the current row goes.
        while (!dataSet.IsEmpty()) {
            dataSet.First();
            DeleteDetailDataSets(dataSet, true);
        }
    }
}

static void DeleteWhere(db::Field& field, bool selected) {
    db::DataSet& dataSet = field.Owner();
    dataSet.First();
    while (!dataSet.IsEmpty() && !dataSet.Eof()) {
        if (field.AsBoolean() == selected) {
            // After a deletion the next row takes over the same number, so the position is set
            // again and not advanced. If row 2 of 3 goes, the old row 3 is now row 2 and is tested
            // next; if the last row goes, recNo exceeds the count and the loop ends.
            int recNo = dataSet.RecNo();
            dataSet.Delete();
            if (dataSet.IsEmpty()) break;
            if (recNo > static_cast<int>(dataSet.RecordCount())) break;
            dataSet.SetRecNo(recNo);
        } else {
            dataSet.Next();
        }
    }
}

void TDataSetUtils::DeleteSelected(db::Field& field) { DeleteWhere(field, true); }
void TDataSetUtils::DeleteUnSelected(db::Field& field) { DeleteWhere(field, false); }

std::string TDataSetUtils::GetTableNameByQuery(const db::Query& query) {
    std::string outer = RemoverSubSelect(query.SQL().Text());
    // The search runs on the lower-case copy, but the name is cut from outer at the same
    // positions, so its own case is preserved.
    std::string lower = Lower(outer);
    std::size_t from = std::string::npos;
    for (std::size_t at = lower.find("from"); at != std::string::npos; at = lower.find("from", at + 4)) {
        // "from" must stand as a word. In "select fromage from CHEESE" the first hit is refused
        // because an "a" follows it, and the second one counts.
        bool startOk = at == 0 || !std::isalnum(static_cast<unsigned char>(lower[at - 1]));
        bool endOk = at + 4 < lower.size() && std::isspace(static_cast<unsigned char>(lower[at + 4]));
        if (startOk && endOk) { from = at + 4; break; }
    }
    if (from == std::string::npos) return {};
    std::size_t begin = outer.find_first_not_of(" \t\r\n", from);
    if (begin == std::string::npos) return {};
    std::size_t end = begin;
    // The name ends at the first other character, so "from TAB$X t" gives "TAB$X" without the
    // alias. Double quotes are kept as part of the name.
    while (end < outer.size() && (std::isalnum(static_cast<unsigned char>(outer[end])) || outer[end] == '_' || outer[end] == '$' || outer[end] == '"'))
        ++end;
    return outer.substr(begin, end - begin);
}

// ------------------------------------------------------------------ key fields

std::vector<db::Field*> TDataSetUtils::GetKeyFields(db::DataSet& dataSet) {
    // The pointers refer to fields of the dataset passed in. For a join, the key columns of each
    // relation count, so the list can mix several tables.
    std::vector<db::Field*> keys;
    auto* query = dynamic_cast<db::Query*>(&dataSet);
    if (!query || !query->GetConnection()) return keys;
    // The primary-key columns of each relation the fields come from.
    std::map<std::string, std::vector<std::string>> keyColumns;
    for (std::size_t i = 0; i < dataSet.FieldCount(); ++i) {
        db::Field& field = dataSet.Fields(i);
        const std::string& origin = field.Origin();
        const auto dot = origin.find('.');
        // Only origins of the form RELATION.COLUMN can be looked up; fields without a dot there
        // are passed over.
        if (dot == std::string::npos) continue;
        const std::string relation = origin.substr(0, dot), column = origin.substr(dot + 1);
        auto found = keyColumns.find(relation);
        // Each relation is looked up once per call. One without a primary key is stored with an
        // empty list, so it is not asked for again.
        if (found == keyColumns.end()) {
            db::Query catalogue(query->GetConnection());
            // Firebird pads the names in its system tables with blanks; without the trim they
            // would not equal the column part of the origin.
            catalogue.SQL().SetText(
                "select trim(s.RDB$FIELD_NAME) as COLUMN_NAME\n"
                "from RDB$RELATION_CONSTRAINTS c\n"
                "inner join RDB$INDEX_SEGMENTS s on s.RDB$INDEX_NAME = c.RDB$INDEX_NAME\n"
                "where c.RDB$RELATION_NAME = :relation and c.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY'\n"
                "order by s.RDB$FIELD_POSITION");
            catalogue.ParamByName("relation").SetAsString(relation);
            std::vector<std::string> columns;
            for (catalogue.Open(); !catalogue.Eof(); catalogue.Next())
                columns.push_back(catalogue.FieldByName("COLUMN_NAME").AsString());
            found = keyColumns.emplace(relation, std::move(columns)).first;
        }
        // The comparison is exact, so the origin must spell the column in the catalogue's case.
        if (std::find(found->second.begin(), found->second.end(), column) != found->second.end())
            keys.push_back(&field);
    }
    return keys;
}

std::string TDataSetUtils::GetKeyField(db::DataSet& dataSet) {
    std::vector<db::Field*> keys = GetKeyFields(dataSet);
    return keys.empty() ? std::string() : keys.front()->FieldName();
}

std::string TDataSetUtils::GetEmptySQL(db::DataSet& dataSet) {
    auto* query = dynamic_cast<db::Query*>(&dataSet);
    // A dataset that is not a query has no SQL text here, so the word is " where ", and without
    // key fields the result ends in "1 <> 1".
    const std::string word = WhereAnd(query ? query->SQL().Text() : std::string());
    std::string tests;
    for (db::Field* key : GetKeyFields(dataSet)) {
        if (key->Origin().empty()) continue;
        if (!tests.empty()) tests += " and ";
        // A primary key column cannot be null, so this test matches no row. With the single key
        // A.ID and no condition yet, the result is " where  A.ID is null".
        tests += key->Origin() + " is null";
    }
    return word + " " + (tests.empty() ? "1 <> 1" : tests);
}

void TDataSetUtils::ProcessException(db::Query&) {}

void TDataSetUtils::CommitDetailDataSets(db::DataSet& dataSet) {
    for (db::DataSet* detail : dataSet.Details()) CommitDetailDataSets(*detail);
}
