#pragma once
// An in-memory table: fields defined by the caller, rows appended and edited
// in memory.
//
//   db::MemTable t("mtReports");
//   t.AddFieldDef({"LAYOUT_TPR", db::FieldType::Blob});
//   t.CreateDataSet();
//   t.Append(); t.FieldByName("LAYOUT_TPR").SetAsBytes(bytes);
#include "platform/db/DataSet.h"

namespace db {

class MemTable : public DataSet {
public:
    explicit MemTable(std::string name = {});

    void AddFieldDef(const FieldDef& def);
    const std::vector<FieldDef>& FieldDefs() const { return defs_; }
    void ClearFieldDefs();

    // Opens the table empty with the defined fields (and calculated fields).
    void CreateDataSet();
    void Open() override { CreateDataSet(); }

    // Replaces structure and rows with those of `source` (its visible rows,
    // calculated fields as plain fields); the source's position is kept.
    void CopyFrom(DataSet& source);

private:
    std::vector<FieldDef> defs_;
};

}  // namespace db
