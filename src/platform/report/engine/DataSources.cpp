/*
 * Resolves the dataset names used by expressions, scripts and bands to the supplied datasets, and
 * keeps a list of the names that have none. The constructor fills that list, so a later lookup can
 * tell a dataset whose fields read as Null from a name nobody declared, which throws. Field
 * expressions remember their dataset and index after the first lookup, while the values come from
 * RowMemory.
 */
#include "platform/report/engine/DataSources.h"

namespace report::engine {

DataSources::DataSources(const std::vector<NamedDataSet>& supplied, const Layout& layout, Diagnostics& diagnostics)
    : supplied_(supplied), layout_(layout), diagnostics_(diagnostics) {
    for (const DataSetRef& ref : layout.dataSets) NoteMissing(ref.userName);
    // Queries and tables the layout defines for itself: they are not run
    // (the report's data comes from the service); they read as empty.
    for (const LayoutQuery& q : layout.queries) {
        if (Find(q.userName) || Find(q.name)) continue;
        diagnostics.Warn("Database component \"" + q.name + "\" (" + q.className +
                         ") defined in the layout is not run here: layouts do not run their own SQL; it reads as an empty dataset");
        // Expressions may use either name of the query, so both are noted; each then reads as Null
        // instead of raising an unknown dataset.
        NoteMissing(q.userName.empty() ? q.name : q.userName);
        if (!q.userName.empty() && !NamesEqual(q.userName, q.name)) NoteMissing(q.name);
    }
    for (const Page& p : layout.pages)
        for (const Band& b : p.bands) NoteMissing(b.dataSetName);
}

void DataSources::NoteMissing(const std::string& name) {
    if (!name.empty() && !Find(name) && !IsMissing(name)) missing_.push_back(name);
}

IDataSet* DataSources::Find(std::string_view userName) const {
    // Supplied names win over component names. With a component dbPedidos whose user name is
    // Pedidos, "dbPedidos" fails in this loop and is found through the second one as Pedidos.
    for (const NamedDataSet& d : supplied_)
        if (NamesEqual(d.name, userName)) return d.dataSet;
    // Scripts name the dataset component (dbPedidos.FieldValues['X']).
    for (const DataSetRef& ref : layout_.dataSets)
        if (NamesEqual(ref.component, userName) && !NamesEqual(ref.userName, userName))
            for (const NamedDataSet& d : supplied_)
                if (NamesEqual(d.name, ref.userName)) return d.dataSet;
    return nullptr;
}

bool DataSources::IsMissing(std::string_view userName) const {
    for (const std::string& missing : missing_)
        if (NamesEqual(missing, userName)) return true;
    return false;
}

bool DataSources::IsLayoutQuery(std::string_view name) const {
    for (const LayoutQuery& q : layout_.queries)
        if (NamesEqual(q.name, name) || NamesEqual(q.userName, name)) return true;
    return false;
}

bool DataSources::OfBand(const Band& band, IDataSet*& dataSet) {
    dataSet = nullptr;
    // Naming no dataset is a success with a null pointer; callers must tell it from false, which
    // leaves the pointer null too.
    if (band.dataSetName.empty() && band.dataSet.empty()) return true;
    std::string userName = band.dataSetName;
    if (userName.empty())
        for (const DataSetRef& ref : layout_.dataSets)
            if (NamesEqual(ref.component, band.dataSet)) userName = ref.userName;
    dataSet = Find(userName);
    if (dataSet) return true;
    // A dataset the report does not supply: the band prints nothing.
    const std::string missing = userName.empty() ? band.dataSet : userName;
    diagnostics_.Warn(band.name + ": dataset \"" + missing + "\" is not supplied; the band prints nothing");
    if (!IsMissing(missing)) missing_.push_back(missing);
    return false;
}

const IDataSet* DataSources::Bind(const Expr& field) const {
    if (field.boundDataSet) return static_cast<const IDataSet*>(field.boundDataSet);
    IDataSet* ds = Find(field.dataSet);
    // A missing dataset is not remembered in the expression, so each read of its fields comes back
    // through this lookup.
    if (!ds && IsMissing(field.dataSet)) return nullptr;
    if (!ds) throw ScriptException("Unknown dataset \"" + field.dataSet + "\"");
    int index = ds->FieldIndex(field.field);
    if (index < 0) throw ScriptException("Unknown field \"" + field.field + "\" in dataset \"" + field.dataSet + "\"");
    // Set only once the index is known to be good, so a throw above leaves the expression unbound.
    // The pointer is borrowed: the dataset must outlive the expression's use.
    field.boundDataSet = ds;
    field.boundIndex = index;
    return ds;
}

const Value& DataSources::Read(const Expr& field, const RowMemory& rows) const {
    const IDataSet* ds = Bind(field);
    if (!ds) {
        static const Value kNull;
        return kNull;
    }
    return rows.FieldValue(*ds, field.boundIndex);
}

}  // namespace report::engine
