#pragma once
// Datasets: rows held in memory (column by column), typed fields with their
// display settings, a cursor (First/Next/Eof ...), calculated fields filled
// per row by a handler, client-side filter and sort, master-detail links.
//
// Concrete datasets: db::Query (rows read from the database) and db::MemTable
// (rows made in memory). A dataset and its fields belong to one thread.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/Errors.h"
#include "platform/db/Types.h"

namespace db {

class DataSet;
struct ColumnStore;   // internal column storage

enum class Alignment { Default, Left, Right, Center };

// Description of a field, used to define the fields of a MemTable and of
// calculated fields.
struct FieldDef {
    std::string name;
    FieldType type = FieldType::String;
    int size = 0;        // characters of a String field; 0 for other types
    int scale = 0;       // digits after the point of a Decimal field
    bool required = false;
};

class Field {
public:
    // --- metadata (from the statement, or from the definition) ---
    const std::string& FieldName() const { return name_; }
    FieldType DataType() const { return type_; }
    int Size() const { return size_; }          // characters of String fields
    int Scale() const { return scale_; }        // digits after the point of Decimal fields
    bool Required() const { return required_; } // NOT NULL
    bool ReadOnly() const { return readOnly_; } // values from the database are read-only
    bool Calculated() const { return calculated_; }
    int Index() const { return index_; }        // position among the dataset's fields
    // "RELATION.COLUMN" when the field comes straight from a table column, else "".
    const std::string& Origin() const { return origin_; }
    DataSet& Owner() const { return *owner_; }

    // --- display settings (read by the report engine and exporters) ---
    const std::string& DisplayLabel() const { return displayLabel_.empty() ? name_ : displayLabel_; }
    void SetDisplayLabel(std::string label) { displayLabel_ = std::move(label); }
    bool Visible() const { return visible_; }
    void SetVisible(bool visible) { visible_ = visible; }
    // Default: numbers right, everything else left.
    Alignment GetAlignment() const;
    void SetAlignment(Alignment alignment) { alignment_ = alignment; }
    // Format picture such as "#,##0.00" or "dd/mm/yyyy"; "" when none.
    const std::string& DisplayFormat() const { return displayFormat_; }
    void SetDisplayFormat(std::string format) { displayFormat_ = std::move(format); }
    void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }

    // --- value in the current row ---
    // Reading a field of an empty dataset or past Eof throws EDataSetError;
    // a null reads as 0 / "" / false / the zero date through the As* calls.
    bool IsNull() const;
    Value GetValue() const;
    std::string AsString() const;     // numbers with '.', no exponent; Decimal with its scale;
                                      // Date "dd/mm/yyyy", DateTime "dd/mm/yyyy hh:nn:ss",
                                      // Time "hh:nn:ss"; Boolean "True"/"False"; blobs as bytes
    std::int32_t AsInteger() const;   // EConversionError when out of range or not a number
    std::int64_t AsLargeInt() const;
    double AsFloat() const;
    Decimal AsDecimal() const;
    bool AsBoolean() const;
    Date AsDate() const;
    Time AsTime() const;
    DateTime AsDateTime() const;
    std::string AsBytes() const;      // blob/text content as raw bytes

    // Writing: allowed on calculated fields (inside the calc handler or
    // later) and on every field of a MemTable; values are converted to the
    // field's type (EConversionError when impossible). Changes stay in memory.
    void SetValue(const Value& value);
    void Clear() { SetValue(Value{}); }
    void SetAsString(const std::string& v) { SetValue(Value{v}); }
    void SetAsInteger(std::int32_t v) { SetValue(Value{v}); }
    void SetAsLargeInt(std::int64_t v) { SetValue(Value{v}); }
    void SetAsFloat(double v) { SetValue(Value{v}); }
    void SetAsDecimal(Decimal v) { SetValue(Value{v}); }
    void SetAsBoolean(bool v) { SetValue(Value{v}); }
    void SetAsDate(Date v) { SetValue(Value{v}); }
    void SetAsTime(Time v) { SetValue(Value{v}); }
    void SetAsDateTime(DateTime v) { SetValue(Value{v}); }
    void SetAsBytes(std::string bytes) { SetValue(Value{Blob{std::move(bytes)}}); }

private:
    friend class DataSet;
    DataSet* owner_ = nullptr;
    int index_ = 0;
    std::string name_, origin_, displayLabel_, displayFormat_;
    FieldType type_ = FieldType::Unknown;
    int size_ = 0, scale_ = 0;
    bool required_ = false, readOnly_ = false, calculated_ = false, visible_ = true;
    Alignment alignment_ = Alignment::Default;
};

class DataSet {
public:
    using Handler = std::function<void(DataSet&)>;

    explicit DataSet(std::string name = {});
    virtual ~DataSet();
    DataSet(const DataSet&) = delete;
    DataSet& operator=(const DataSet&) = delete;

    // Component name ("qryPrincipal", "mtReports").
    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }

    virtual void Open() = 0;
    // Drops the rows. Fields are made again at the next open; display
    // settings (label, visible, alignment, format) and calculated field
    // definitions carry over by field name.
    virtual void Close();
    bool Active() const { return active_; }

    // --- fields ---
    std::size_t FieldCount() const { return fields_.size(); }
    Field& Fields(std::size_t index);
    Field& FieldByName(const std::string& name);         // EDataSetError "Field 'X' not found"
    Field* FindField(const std::string& name);           // nullptr when absent; names without regard to case
    std::vector<std::string> FieldNames() const;
    // Defined fields, added while the dataset is closed; they exist (and can
    // be looked up and given display settings) before it opens, and survive
    // Close/Open with their settings.
    //  - A data field makes the field list fixed: after the next open the
    //    dataset has exactly its defined fields, in the order they were added;
    //    each data field takes the result column of the same name (converted
    //    to the defined type); other columns are not read, and a missing one
    //    fails the open with "Field 'X' not found".
    //  - Without defined data fields the data fields are the result's
    //    columns, and calculated fields follow them.
    Field& AddField(const FieldDef& def, bool calculated = false);
    // A calculated field (AddField with calculated = true).
    Field& AddCalculatedField(const FieldDef& def) { return AddField(def, true); }
    bool HasDefinedDataFields() const { return fixedFields_; }
    bool HasCalcHandler() const { return static_cast<bool>(onCalcFields_); }
    // Called once per row as the rows arrive, with the new row current; it
    // sets the calculated fields through Field::SetValue.
    void SetOnCalcFields(Handler handler) { onCalcFields_ = std::move(handler); }
    void SetAfterOpen(Handler handler) { afterOpen_ = std::move(handler); }
    void SetAfterScroll(Handler handler) { afterScroll_ = std::move(handler); }
    // Called after every `everyRows` rows stored while rows arrive, and once
    // when they all have: to watch the memory the rows take (StoredBytes).
    // An exception thrown by the handler ends the open with it.
    void SetOnRowsStored(Handler handler, std::size_t everyRows = 1024) {
        onRowsStored_ = std::move(handler);
        rowsStoredStep_ = everyRows == 0 ? 1 : everyRows;
    }
    // Memory the stored rows take (their columns' buffers), in bytes.
    std::uint64_t StoredBytes() const;

    // --- cursor over the visible rows (after filter, sort and master link) ---
    void First();
    void Next();
    void Prior();
    void Last();
    bool Eof() const;      // true when empty, or after Next past the last row
    bool Bof() const;
    bool IsEmpty() const { return RecordCount() == 0; }
    std::size_t RecordCount() const;
    int RecNo() const;     // 1-based; 0 when empty
    // True while the dataset holds only some of its rows and reads the next
    // ones as the cursor moves forward (a query read forward only).
    virtual bool ReadsForward() const { return false; }
    // Rows this open has read so far (all of them unless it reads forward).
    std::size_t RowsRead() const;
    void SetRecNo(int recNo);
    // Moves to the first row whose field equals the value (text compared as is).
    bool Locate(const std::string& fieldName, const Value& value);

    // --- client-side narrowing and ordering ---
    // Keeps the rows for which the predicate answers true; `text` is the
    // filter as shown to people. An empty predicate removes the filter.
    void SetFilter(std::string text, std::function<bool(const DataSet&)> predicate);
    const std::string& FilterText() const { return filterText_; }
    bool Filtered() const { return static_cast<bool>(filter_); }
    // Sorts the rows by "A;B;C" (ascending; nulls first); "" keeps the
    // arrival order.
    void SetIndexFieldNames(const std::string& names);
    const std::string& IndexFieldNames() const { return indexFieldNames_; }

    // --- master-detail ---
    // This dataset follows `master`: whenever the master's current row
    // changes, this dataset is re-read (a Query takes its parameters of the
    // same names from the master's fields; linked fields that are no
    // parameter narrow the rows to those equal to the master's value). An
    // empty master row (or a master without rows) leaves this dataset empty.
    // `masterFields` is "ID_CVX;ID_ASS" (';'-separated, case-insensitive).
    // `detailFields`, when given, names this dataset's fields compared with
    // them, in the same order ("ID_ORG" of the master against "ID_ORG_ASS");
    // parameters still take the master's names.
    //
    // Narrowing finds the master's rows through an index of the linked
    // fields built once over all the rows (again only after the rows or a
    // linked value change), so that walking every master row costs about one
    // pass over the detail's rows, not one pass per master row.
    void SetMasterSource(DataSet* master, const std::string& masterFields, const std::string& detailFields = {});
    DataSet* Master() const { return master_; }
    const std::vector<std::string>& MasterFields() const { return masterFields_; }
    // This dataset's field compared with the master's field `index` of MasterFields.
    const std::string& DetailField(std::size_t index) const;
    const std::vector<DataSet*>& Details() const { return details_; }

    // While controls are disabled (nested calls count), moving does not
    // re-read the details nor run the after-scroll handler; enabling them
    // again brings the details up to date.
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return controlsDisabled_ > 0; }

    // --- editing rows in memory (MemTables; calculated fields everywhere) ---
    void Append();         // adds an empty row at the end and makes it current
    void Delete();         // removes the current row
    void EmptyRows();      // removes every row, keeps the fields

protected:
    // For the concrete datasets: define the fields, add rows, finish.
    void ResetStorage();
    Field& DefineField(const FieldDef& def, bool calculated, bool readOnly, std::string origin = {});
    ColumnStore& Store();
    const ColumnStore& Store() const;
    void BeginRows();                // after the fields are defined
    void RowArrived();               // a row was appended to the store: run the calc handler
    void EndRows();                  // all rows arrived: active, first row, after-open
    void ApplyView();                // recompute visible rows (filter, sort, master link)
    virtual void MasterChanged();    // the master moved (Query re-reads)
    // A dataset that holds only some of its rows at a time (ReadsForward):
    // ReadNextRows puts the next rows in place of those held and shows the
    // first of them (false when none are left); ReadAllRows reads every row
    // into memory, the current row staying current; ReadFromStart goes back
    // to the first row.
    virtual bool ReadNextRows() { return false; }
    virtual void ReadAllRows() {}
    virtual void ReadFromStart() {}
    // Before a move or a change that needs every row in memory.
    void NeedAllRows();
    std::size_t rowsBefore_ = 0;      // rows read and let go before those held (RecNo counts them)
    std::vector<std::pair<std::string, Value>> MasterValues() const;  // linked names and master values
    void NotifyDetails();

    std::vector<FieldDef> calcDefs_;
    bool fixedFields_ = false;        // fields_ are the defined fields, kept across opens
    bool active_ = false;
    // Linked fields that narrow the rows (empty: every linked field does).
    bool narrowAll_ = true;
    std::vector<std::string> narrowOn_;

private:
    friend class Field;
    friend struct DataSetAccess;
    struct LinkIndex;                // rows by the values of the linked fields
    std::size_t CurrentRow() const;  // index into the store; EDataSetError when none
    void Scrolled();
    // The stored rows whose linked fields equal the master's values, in
    // store order; `links` are (field index, master value) pairs.
    void LinkedRows(const std::vector<std::pair<int, Value>>& links, std::vector<std::size_t>& rows);
    void RowsChanged() { ++storeVersion_; }
    void ValueChanged(int fieldIndex);

    std::string name_;
    std::vector<std::unique_ptr<Field>> fields_;
    std::vector<std::unique_ptr<Field>> savedDisplay_;   // display settings of the previous fields
    std::unique_ptr<ColumnStore> store_;
    std::vector<std::size_t> view_;  // visible rows, in order
    std::size_t position_ = 0;       // index into view_
    bool eof_ = true, bof_ = true;
    bool inCalc_ = false;
    Handler onCalcFields_, afterOpen_, afterScroll_, onRowsStored_;
    std::size_t rowsStoredStep_ = 1024;
    std::string filterText_;
    std::function<bool(const DataSet&)> filter_;
    std::string indexFieldNames_;
    DataSet* master_ = nullptr;
    std::vector<std::string> masterFields_, detailFields_;
    std::unique_ptr<LinkIndex> linkIndex_;
    std::uint64_t storeVersion_ = 0;  // goes up whenever rows come, go or change a linked value
    std::vector<DataSet*> details_;
    int controlsDisabled_ = 0;
};

}  // namespace db
