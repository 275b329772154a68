#pragma once
// Class-level helpers over SQL texts and datasets; no state.
#include <cstddef>
#include <string>
#include <vector>

#include "platform/db/DataSet.h"
#include "platform/db/MemTable.h"
#include "platform/db/Query.h"

CORVEXA_DECLARE_EXCEPTION(EDataSetUtilsError, corvexa::Exception);

using TFDQuerys = std::vector<db::Query*>;

class TDataSetUtils {
public:
    // --- SQL text ---
    // " where " unless the statement outside its parenthesised sub-selects
    // contains "where" (any case, plain substring test), then " and ".
    static std::string WhereAnd(const std::string& commandText);
    // The text without its parenthesised sub-selects (for detection only; not SQL).
    static std::string RemoverSubSelect(const std::string& commandText);

    // --- batch (array DML) ---
    // Grows the query's parameter array by `value` rows; returns the size before.
    static std::size_t IncArraySize(db::Query& query, std::size_t value);
    // Runs the statement once for all parameter rows. True when the affected
    // rows equal the array size (or the array is empty: nothing runs). A
    // database error is raised again as EDataSetUtilsError with the message
    // `errorHelp` + "\r\n" + the database's message; nothing is written then.
    static bool ExecutarArrayDML(db::Query& query, const std::string& errorHelp);
    // Runs (blank help text) only when the array size reached `minArraySize`,
    // then resets the array size to 0; below the threshold: true, nothing runs.
    static bool ExecutarArrayDML(db::Query& query, std::size_t minArraySize);
    // Runs each query in order; stops at the first that answers false.
    static bool ExecutarArrayDML(const TFDQuerys& querys);

    // --- general dataset operations ---
    static void ClearFields(const std::vector<db::Field*>& fields);
    static void EmptyDataSet(db::MemTable& dataSet);
    static void EnableDetailControls(db::DataSet& dataSet);
    static void DisableDetailControls(db::DataSet& dataSet);
    // Exchanges the order-field value of the current row with its neighbour
    // (direction -1 up, 1 down) and stays on the moved row; nothing at the ends.
    static void MoveRecordTo(db::DataSet& dataSet, const std::string& fieldNameId,
                             const std::string& fieldNameOrder, int direction);
    static void NullToZero(db::Field& field);
    // Every closed detail query (recursively) gets "<where/and> 1 <> 1" appended
    // and is opened, so it opens empty.
    static void OpenEmptyDataSet(db::DataSet& dataSet);
    // Client-side filter: rows where one of the fields contains the value
    // (without regard to case). A blank value or no field removes the filter.
    static void FiltrarDataSet(const std::string& value, const std::vector<std::string>& fields,
                               db::DataSet& dataSet);
    // Text of a value for a change log ("Em branco" for empty/null ...).
    static std::string FormatLogValue(db::FieldType fieldType, const db::Value& value);
    // Closes and reopens the dataset and, recursively, its details.
    static void CloseDetailDataSets(db::DataSet& dataSet);
    // Copies the visible rows of `source` into `dataSet` (same field names),
    // with the master link of `dataSet` detached during the copy.
    static void CopyDetailDataSet(db::DataSet& dataSet, db::DataSet& source);
    // Adds a hidden, writable field unless one of that name exists.
    static void CreateNewField(db::DataSet& dataSet, const std::string& fieldName,
                               db::FieldType fieldType, int size);
    // Deletes the detail rows (recursively), then the current row (master
    // true) or every row.
    static void DeleteDetailDataSets(db::DataSet& dataSet, bool master);
    static void DeleteSelected(db::Field& field);
    static void DeleteUnSelected(db::Field& field);
    // The first table named in the outer statement (after sub-selects are removed).
    static std::string GetTableNameByQuery(const db::Query& query);

    // --- key fields and pending changes ---
    // Fields of a query that belong to its table's primary key (from the
    // database's catalogue, by each field's origin), in field order; none for
    // in-memory tables.
    static std::vector<db::Field*> GetKeyFields(db::DataSet& dataSet);
    // Name of the first key field ("" when there is none).
    static std::string GetKeyField(db::DataSet& dataSet);
    // The WhereAnd word, a blank and "ORIGIN is null" for every key field,
    // joined by " and "; "1 <> 1" after the word when there is no key field.
    static std::string GetEmptySQL(db::DataSet& dataSet);
    // Changes are written when they are made (there are no cached updates),
    // so no row ever carries an update error: nothing is raised.
    static void ProcessException(db::Query& query);
    // Applies pending changes of the dataset and its details, recursively.
    // With changes written as they are made, there is none to apply; the
    // walk still visits every detail so that callers see the same order.
    static void CommitDetailDataSets(db::DataSet& dataSet);
};
