#pragma once
// A query: SQL text as lines, "!name" macros, ":name" parameters with typed
// values (and arrays of values for batch execution), rows fetched into memory
// with an optional row window applied by the database.
//
//   db::Connection connection("CONTROLE_CORVEXA_POOLED");
//   db::Query q(&connection);
//   q.SQL().Add("select ID_CVX, DATA_CVX from DOC_CORVEXA cvx");
//   q.SQL().Add("!filters");
//   q.MacroByName("filters").SetValue("where cvx.ID_ASS_CVX = :ass");
//   q.ParamByName("ass").SetAsInteger(7);
//   q.SetMaxRows(50);
//   for (q.Open(); !q.Eof(); q.Next()) use(q.FieldByName("DATA_CVX").AsDate());
//
// Macros: "!name" outside string literals and comments; names are letters,
// digits and "_" and compare without regard to case. They are found when the
// text is set and replaced by their values when the query runs. A macro's
// value may itself hold ":name" parameters.
//
// Parameters: ":name" outside string literals, quoted identifiers and
// comments, in the text after macro expansion; a name used several times is
// one parameter. Parameters keep their values (by name) when the text or a
// macro changes; new ones start null.
//
// Every run that fails because the attachment was lost is tried once more on
// a fresh attachment when the manager's auto-reconnect is on.
//
// A long list walked once can be read forward only: the rows come from the
// database cursor a few hundred at a time as the query moves on, instead of
// all of them when it opens.
//
//   q.SetForwardOnly(true);
//   for (q.Open(); !q.Eof(); q.Next()) print(q.FieldByName("TITULO_CVX").AsString());
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"

namespace db {

struct OutColumn;
struct ColumnRoute;

// SQL text kept as a list of lines; any change re-scans macros and parameters.
class SqlLines {
public:
    explicit SqlLines(std::function<void()> changed) : changed_(std::move(changed)) {}
    void Add(const std::string& line);
    // Several lines at once: one re-scan, however many lines.
    void Add(const std::vector<std::string>& lines);
    void Clear();
    void SetText(const std::string& text);   // split at "\n" ("\r\n" too)
    std::string Text() const;                // lines joined with "\n"
    std::size_t Count() const { return lines_.size(); }
    const std::string& operator[](std::size_t index) const { return lines_.at(index); }
    void SetLine(std::size_t index, const std::string& line);
    const std::vector<std::string>& Lines() const { return lines_; }

private:
    std::vector<std::string> lines_;
    std::function<void()> changed_;
};

class Macro {
public:
    const std::string& Name() const { return name_; }
    const std::string& GetValue() const { return value_; }
    void SetValue(const std::string& value);   // text inserted as is (an SQL fragment)

private:
    friend class Query;
    std::string name_, value_;
    class Query* owner_ = nullptr;
};

class Param {
public:
    const std::string& Name() const { return name_; }
    // Type of the value last assigned (Unknown while null and never typed).
    FieldType DataType() const { return type_; }

    // Value of row 0 (the single-row case).
    bool IsNull() const { return IsNull(0); }
    Value GetValue() const { return GetValue(0); }
    void SetValue(const Value& value) { SetValue(0, value); }
    void Clear() { SetValue(0, Value{}); }
    void SetAsInteger(std::int32_t v) { SetValue(0, Value{v}); }
    void SetAsLargeInt(std::int64_t v) { SetValue(0, Value{v}); }
    void SetAsFloat(double v) { SetValue(0, Value{v}); }
    void SetAsDecimal(Decimal v) { SetValue(0, Value{v}); }
    void SetAsString(const std::string& v) { SetValue(0, Value{v}); }
    void SetAsBoolean(bool v) { SetValue(0, Value{v}); }
    void SetAsDate(Date v) { SetValue(0, Value{v}); }
    void SetAsTime(Time v) { SetValue(0, Value{v}); }
    void SetAsDateTime(DateTime v) { SetValue(0, Value{v}); }
    void SetAsBlob(std::string bytes) { SetValue(0, Value{Blob{std::move(bytes)}}); }

    // Values of a batch (row `index` < the query's ArraySize()).
    bool IsNull(std::size_t index) const;
    Value GetValue(std::size_t index) const;
    void SetValue(std::size_t index, const Value& value);

    // The database converts a value to the parameter's column type; a value
    // it cannot convert fails the run with the database's conversion message.

private:
    friend class Query;
    std::string name_;
    FieldType type_ = FieldType::Unknown;
    std::vector<Value> values_ = std::vector<Value>(1);
};

class Query : public DataSet {
public:
    Query();
    explicit Query(Connection* connection, std::string name = {});
    ~Query() override;

    void SetConnection(Connection* connection) { connection_ = connection; }
    Connection* GetConnection() const { return connection_; }

    // --- text ---
    SqlLines& SQL() { return sql_; }
    const SqlLines& SQL() const { return sql_; }
    // The statement that runs: macros expanded, the text otherwise unchanged
    // (":name" parameters still written by name).
    std::string ExpandedSQL() const;
    // The select as the database receives it when the query opens: macros
    // expanded, each parameter written "?" (their names, in order, go to
    // `order` when given), the row window added. EDataSetError without text.
    std::string StatementText(std::vector<std::string>* order = nullptr) const;

    // --- macros ---
    std::size_t MacroCount() const { return macros_.size(); }
    Macro& Macros(std::size_t index) { return macros_.at(index); }
    Macro& MacroByName(const std::string& name);   // EDataSetError "Macro 'x' not found"
    Macro* FindMacro(const std::string& name);

    // --- parameters ---
    std::size_t ParamCount() const { return params_.size(); }
    Param& Params(std::size_t index) { return params_.at(index); }
    Param& ParamByName(const std::string& name);   // EDataSetError "Parameter 'x' not found"
    Param* FindParam(const std::string& name);

    // --- row window (applied by the database) ---
    void SetMaxRows(std::int64_t rows) { maxRows_ = rows; }      // <= 0: no limit
    std::int64_t MaxRows() const { return maxRows_; }
    void SetSkipRows(std::int64_t rows) { skipRows_ = rows; }    // rows left out at the start
    std::int64_t SkipRows() const { return skipRows_; }
    void SetRowsetSize(int rows) { rowsetSize_ = rows; }         // kept for callers; all rows are fetched
    int RowsetSize() const { return rowsetSize_; }

    // Forward only: honoured at the next open when nothing needs every row
    // at once (no filter, no sort, no master, no details); otherwise every
    // row is read as usual. While rows remain unread, whatever needs them
    // all (RecordCount, Last, SetRecNo, Locate, Prior past the rows held, a
    // filter, a sort, a detail) runs the statement again reading every row,
    // the current row staying current; First after the first rows went by
    // runs it again, forward only. The cursor keeps a read-only transaction
    // open until the last row was read or the query closes; close the query
    // before its connection.
    void SetForwardOnly(bool on) { forwardOnly_ = on; }
    bool ForwardOnly() const { return forwardOnly_; }
    bool ReadsForward() const override;
    // Rows fetched from the cursor at a time when reading forward only.
    static constexpr std::size_t kForwardRows = 256;

    // Flags of the service's standard options; they change nothing here:
    // rows are always read completely into memory when the query opens.
    bool CachedUpdates() const { return cachedUpdates_; }
    void SetCachedUpdates(bool on) { cachedUpdates_ = on; }

    // --- running ---
    void Open() override;                       // runs the select and fetches every row
    void Open(const std::string& sql);          // sets the text, then Open()
    void Close() override;
    // Runs a statement that returns no rows (or ignores them); affected rows.
    std::int64_t ExecSQL();
    // The columns the statement would return (name, type, size), asked of
    // the database without running it: the text as it is now, macros
    // expanded, parameters unbound. Empty for a statement without rows.
    // Fields and rows stay as they are.
    std::vector<FieldDef> DescribeColumns();

    // --- batch (array DML) ---
    // Number of parameter rows; growing keeps existing values, new rows null.
    void SetArraySize(std::size_t size);
    std::size_t ArraySize() const { return arraySize_; }
    // Executes the statement once for parameter rows [offset, offset+count)
    // in one transaction: either every row is written or none. Returns the
    // affected-row count (also RowsAffected()).
    std::int64_t Execute(std::size_t count, std::size_t offset = 0);
    std::int64_t RowsAffected() const { return rowsAffected_; }

protected:
    void MasterChanged() override;
    bool ReadNextRows() override;
    void ReadAllRows() override;
    void ReadFromStart() override;

private:
    friend class Macro;
    struct ForwardRows;
    void ReadRows(const std::function<void(Attachment&)>& read);
    void OpenForward(const std::string& sql, const std::vector<Value>& values);
    void FetchForward();
    void TextChanged();
    void MacrosChanged();
    void RescanParams();
    void RouteColumns(const std::vector<OutColumn>& columns, std::vector<ColumnRoute>& routes, std::vector<int>& unfilled);

    Connection* connection_ = nullptr;
    SqlLines sql_;
    std::vector<Macro> macros_;
    std::vector<Param> params_;
    // Upper-case parameter name -> index in params_, so that look-ups by name
    // stay cheap for statements with thousands of parameters.
    std::unordered_map<std::string, std::size_t> paramIndex_;
    std::size_t arraySize_ = 1;
    std::int64_t maxRows_ = 0, skipRows_ = 0, rowsAffected_ = 0;
    int rowsetSize_ = 50;
    bool cachedUpdates_ = false;
    bool forwardOnly_ = false;
    bool allRowsWanted_ = false;   // a caller needed every row: read them all from now on
    std::unique_ptr<ForwardRows> forward_;
};

}  // namespace db
