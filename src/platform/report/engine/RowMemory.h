#pragma once
// The rows the bands see besides a dataset's current one: a footer prints
// after its dataset moved on and reads the row it closes (held rows), and a
// dataset walked to its end still shows its last row to the bands printed
// after it, until it moves again (finished rows).
#include <vector>

#include "platform/report/DataSet.h"

namespace report::engine {

class RowMemory final : private IDataSetListener {
public:
    RowMemory() = default;
    ~RowMemory() override;
    RowMemory(const RowMemory&) = delete;
    RowMemory& operator=(const RowMemory&) = delete;

    // A field of the current row as the bands see it.
    const Value& FieldValue(const IDataSet& ds, int index) const;

    // The current row's values, kept before the dataset moves on.
    static void Keep(const IDataSet& ds, std::vector<Value>& row);
    // `ds` was walked to its end: `row` was its last one.
    void KeepFinished(IDataSet& ds, std::vector<Value> row);
    bool HasFinished() const { return !finishedRows_.empty(); }
    // `ds` is on another row: its finished row is gone.
    void Forget(const IDataSet& ds);

    // While it lives, `ds` reads as `row` (a footer printing its closed row).
    class Hold {
    public:
        Hold(RowMemory& memory, const IDataSet& ds, const std::vector<Value>& row) : memory_(memory) {
            memory_.heldRows_.push_back({&ds, &row});
        }
        ~Hold() { memory_.heldRows_.pop_back(); }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        RowMemory& memory_;
    };

private:
    void DataSetScrolled(IDataSet& source) override { Forget(source); }
    void DataSetGone(IDataSet& source) override;

    struct HeldRow {
        const IDataSet* dataSet;
        const std::vector<Value>* values;
    };
    struct FinishedRow {
        IDataSet* dataSet;
        std::vector<Value> values;  // empty once the dataset moved again
    };
    std::vector<HeldRow> heldRows_;
    std::vector<FinishedRow> finishedRows_;
};

}  // namespace report::engine
