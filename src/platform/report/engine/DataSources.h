#pragma once
// The datasets a preparation reads: those the report supplies, by the user
// names expressions use, and those the layout names that the report does not
// supply (their fields read as empty, their bands print nothing).
#include <string>
#include <string_view>
#include <vector>

#include "platform/report/Layout.h"
#include "platform/report/Report.h"
#include "platform/report/Script.h"
#include "platform/report/engine/Diagnostics.h"
#include "platform/report/engine/RowMemory.h"

namespace report::engine {

class DataSources {
public:
    // Notes every dataset the layout declares, defines for itself or binds
    // a band to that `supplied` lacks; the layout's own queries are warned
    // about as not run.
    DataSources(const std::vector<NamedDataSet>& supplied, const Layout& layout, Diagnostics& diagnostics);

    const std::vector<NamedDataSet>& Supplied() const { return supplied_; }
    // By the user name expressions use, or by its component's name.
    IDataSet* Find(std::string_view userName) const;
    bool IsMissing(std::string_view userName) const;
    bool IsLayoutQuery(std::string_view name) const;

    // The dataset a band goes through (null: none named); false when the
    // report does not supply the one it names (warned, noted as missing).
    bool OfBand(const Band& band, IDataSet*& dataSet);

    // Binds a field expression to its dataset and field the first time;
    // null for a dataset noted as missing. Throws ScriptException for an
    // unknown dataset or field.
    const IDataSet* Bind(const Expr& field) const;
    // A bound field's value as the bands see it (Null for a missing dataset).
    const Value& Read(const Expr& field, const RowMemory& rows) const;

private:
    void NoteMissing(const std::string& name);

    const std::vector<NamedDataSet>& supplied_;
    const Layout& layout_;
    Diagnostics& diagnostics_;
    std::vector<std::string> missing_;
};

}  // namespace report::engine
