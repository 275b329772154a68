#pragma once
// The totals band texts print (SUM, COUNT, MIN, MAX, AVG): one slot per
// call in a text, counting the data band it names (or the data band of its
// text's page), started again when the band holding the text has printed.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/report/Layout.h"
#include "platform/report/Script.h"
#include "platform/report/engine/Diagnostics.h"

namespace report::engine {

struct AggregateSlot {
    std::string function;              // SUM, COUNT, MIN, MAX, AVG
    const Expr* value = nullptr;       // null for COUNT
    Band* counted = nullptr;           // null until settled when the text names no band
    Band* owner = nullptr;
    bool countInvisible = false;
    bool running = false;
    double sum = 0, min = 0, max = 0;
    std::int64_t count = 0;
};

class Aggregates {
public:
    using BandsByName = std::unordered_map<std::string, Band*>;
    explicit Aggregates(Diagnostics& diagnostics) : diagnostics_(diagnostics) {}

    // Gives every aggregate call in `expr` (a text of a view of `owner`) its slot.
    void Collect(const Expr& expr, Band& owner, const std::string& where, const BandsByName& bands);
    // Aggregates that name no band count the data band their text belongs
    // to: `dataBandOf` maps each band to it (null: its page has none).
    void Settle(const std::unordered_map<const Band*, Band*>& dataBandOf);

    // The value of a call, as far as counted.
    Value Of(const Expr& call) const;
    bool Counts(const Band* band) const { return byCounted_.count(band) != 0; }
    // `band` printed (or, `hidden`, did not: only aggregates told to count
    // hidden bands count it); the totals it prints start again.
    void CountBand(const Band* band, bool hidden, ScriptRuntime& runtime);
    // A column of the vertical band `strip` printed in the band `cellsOf`:
    // the totals of that band's cells count it (another band's do not).
    void CountColumn(const Band* strip, const Band* cellsOf, ScriptRuntime& runtime);

private:
    void Register(const AggregateSlot& slot, int index);
    void Accumulate(AggregateSlot& slot, ScriptRuntime& runtime);

    Diagnostics& diagnostics_;
    std::vector<AggregateSlot> slots_;
    std::unordered_map<const Band*, std::vector<int>> byCounted_;
    std::unordered_map<const Band*, std::vector<int>> byOwner_;
};

}  // namespace report::engine
