/*
 * Keeps a list of field definitions, collected while the table is closed, from which CreateDataSet
 * builds an empty in-memory dataset; CopyFrom takes the same path with another dataset's fields
 * and then appends its rows.
 */
#include "platform/db/MemTable.h"

#include "platform/db/ColumnStore.h"

namespace db {

MemTable::MemTable(std::string name) : DataSet(std::move(name)) {}

void MemTable::AddFieldDef(const FieldDef& def) {
    if (Active()) throw EDataSetError("Fields of '" + Name() + "' must be defined before it opens");
    defs_.push_back(def);
}

void MemTable::ClearFieldDefs() {
    Close();
    defs_.clear();
}

void MemTable::CreateDataSet() {
    active_ = false;
    ResetStorage();
    if (!HasDefinedDataFields())
        for (const FieldDef& def : defs_) DefineField(def, false, false);
    // No row is added between the two calls, which leaves the table open and empty.
    BeginRows();
    EndRows();
}

void MemTable::CopyFrom(DataSet& source) {
    std::vector<FieldDef> defs;
    for (std::size_t i = 0; i < source.FieldCount(); ++i) {
        Field& f = source.Fields(i);
        defs.push_back(FieldDef{f.FieldName(), f.DataType(), f.Size(), f.Scale(), f.Required()});
    }
    Close();
    defs_ = defs;
    CreateDataSet();
    if (!source.Active() || source.IsEmpty()) return;
    int position = source.RecNo();
    source.DisableControls();
    try {
        for (source.First(); !source.Eof(); source.Next()) {
            Append();
            for (std::size_t i = 0; i < defs.size(); ++i) Fields(i).SetValue(source.Fields(i).GetValue());
        }
    } catch (...) {
        // A failed copy still gives the source its position and controls back; the rows copied so
        // far stay in this table.
        source.SetRecNo(position);
        source.EnableControls();
        throw;
    }
    source.SetRecNo(position);
    source.EnableControls();
    First();
}

}  // namespace db
