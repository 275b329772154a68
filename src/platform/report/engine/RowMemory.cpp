/*
 * Answers field reads from saved copies of rows before it turns to the dataset itself. Held rows
 * come first, then the saved last row of a dataset standing at its end, then the live row. Each
 * dataset has one finished entry at most, paired with one listener registration that the
 * destructor takes back.
 */
#include "platform/report/engine/RowMemory.h"

#include <algorithm>

namespace report::engine {

RowMemory::~RowMemory() {
    for (const FinishedRow& finished : finishedRows_)
        if (finished.dataSet) finished.dataSet->RemoveListener(this);
}

const Value& RowMemory::FieldValue(const IDataSet& ds, int index) const {
    const auto at = static_cast<std::size_t>(index);
    for (const HeldRow& held : heldRows_)
        if (held.dataSet == &ds && at < held.values->size()) return (*held.values)[at];
    if (!finishedRows_.empty() && ds.Eof())
        for (const FinishedRow& finished : finishedRows_)
            if (finished.dataSet == &ds && at < finished.values.size()) return finished.values[at];
    return ds.FieldValue(index);
}

void RowMemory::Keep(const IDataSet& ds, std::vector<Value>& row) {
    const int count = ds.FieldCount();
    row.resize(static_cast<std::size_t>(std::max(0, count)));
    for (int i = 0; i < count; ++i) row[static_cast<std::size_t>(i)] = ds.FieldValue(i);
}

void RowMemory::KeepFinished(IDataSet& ds, std::vector<Value> row) {
    for (FinishedRow& finished : finishedRows_)
        if (finished.dataSet == &ds) {
            finished.values = std::move(row);
            return;
        }
    ds.AddListener(this);
    finishedRows_.push_back({&ds, std::move(row)});
}

void RowMemory::Forget(const IDataSet& ds) {
    // The entry stays and only its values go: it marks the listener as registered, so KeepFinished
    // does not add it twice.
    for (FinishedRow& finished : finishedRows_)
        if (finished.dataSet == &ds) finished.values.clear();
}

void RowMemory::DataSetGone(IDataSet& source) {
    for (FinishedRow& finished : finishedRows_)
        if (finished.dataSet == &source) {
            // The null keeps the destructor from calling RemoveListener on a dataset that is gone.
            finished.dataSet = nullptr;
            finished.values.clear();
        }
}

}  // namespace report::engine
