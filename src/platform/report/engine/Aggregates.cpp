/*
 * Keeps the sums, counts and extremes behind the aggregate calls in band expressions. Collect
 * walks an expression and ties each such call to a slot by index, Settle then finds a band for the
 * slots that named none, and after both CountBand and CountColumn feed the slots through
 * Accumulate, while Of reads them. The two maps hold slot indexes, not pointers, so slots_ may
 * grow: one says which slots a printed band adds to, the other which it resets.
 */
#include "platform/report/engine/Aggregates.h"

#include <algorithm>

#include "platform/base/Text.h"

namespace report::engine {

void Aggregates::Register(const AggregateSlot& slot, int index) {
    byCounted_[slot.counted].push_back(index);
    // A slot that counts its own band is not put up for resetting: CountBand adds first and resets
    // after, so its total would be back at 0 after every row.
    if (slot.owner != slot.counted && !slot.running) byOwner_[slot.owner].push_back(index);
}

void Aggregates::Collect(const Expr& expr, Band& owner, const std::string& where, const BandsByName& bands) {
    if (expr.kind == ExprKind::Aggregate) {
        AggregateSlot slot;
        slot.function = expr.name;
        // COUNT takes the band first, the others a value before it: in SUM(value, band, 3)
        // bandIndex is 1, the flags are args[2], and 3 sets both bits.
        std::size_t bandIndex = expr.name == "COUNT" ? 0 : 1;
        slot.owner = &owner;
        slot.value = expr.name == "COUNT" ? nullptr : expr.args[0].get();
        if (expr.args.size() > bandIndex + 1) {
            // 1: bands hidden by a script count too; 2: a running total, never reset.
            const std::int64_t flags = expr.args[bandIndex + 1]->literal.AsInteger();
            slot.countInvisible = (flags & 1) != 0;
            slot.running = (flags & 2) != 0;
        }
        expr.slot = static_cast<int>(slots_.size());
        if (expr.args.size() > bandIndex) {
            const std::string& bandName = expr.args[bandIndex]->path[0];
            auto it = bands.find(corvexa::Lower(bandName));
            if (it == bands.end()) {
                diagnostics_.Error(where + ": " + expr.name + " names the unknown band \"" + bandName + "\"");
                return;
            }
            slot.counted = it->second;
            Register(slot, expr.slot);
        }
        slots_.push_back(slot);
    }
    for (const auto& a : expr.args)
        if (a) Collect(*a, owner, where, bands);
}

void Aggregates::Settle(const std::unordered_map<const Band*, Band*>& dataBandOf) {
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        AggregateSlot& slot = slots_[i];
        // Collect has registered these already; a second entry would count every row twice.
        if (slot.counted) continue;
        auto found = dataBandOf.find(slot.owner);
        if (found == dataBandOf.end() || !found->second) {
            diagnostics_.Error(slot.owner->name + ": " + slot.function + " names no band and its page has no data band to count");
            continue;
        }
        slot.counted = found->second;
        Register(slot, static_cast<int>(i));
    }
}

Value Aggregates::Of(const Expr& call) const {
    if (call.slot < 0 || call.slot >= static_cast<int>(slots_.size()))
        throw ScriptException(call.name + " is only available in band texts");
    const AggregateSlot& s = slots_[static_cast<std::size_t>(call.slot)];
    if (s.function == "COUNT") return Value::Integer(s.count);
    if (s.function == "SUM") return Value::Number(s.sum);
    // AVG would divide by zero here, so with nothing counted it gives 0, as do MIN and MAX.
    if (s.count == 0) return Value::Integer(0);
    if (s.function == "AVG") return Value::Number(s.sum / static_cast<double>(s.count));
    if (s.function == "MIN") return Value::Number(s.min);
    return Value::Number(s.max);
}

void Aggregates::Accumulate(AggregateSlot& s, ScriptRuntime& runtime) {
    if (s.value) {
        double v;
        try {
            v = runtime.Evaluate(*s.value).AsNumber();
        } catch (const ScriptException& e) {
            diagnostics_.Fail(s.owner->name + ": " + s.function + ": " + e.what());
        }
        // The first value seeds both ends; from the initial 0, the values 5 and 8 would give a
        // minimum of 0.
        if (s.count == 0) s.min = s.max = v;
        s.sum += v;
        s.min = std::min(s.min, v);
        s.max = std::max(s.max, v);
    }
    ++s.count;
}

void Aggregates::CountColumn(const Band* strip, const Band* cellsOf, ScriptRuntime& runtime) {
    auto counted = byCounted_.find(strip);
    if (counted == byCounted_.end()) return;
    for (int index : counted->second) {
        AggregateSlot& s = slots_[static_cast<std::size_t>(index)];
        if (s.owner == cellsOf) Accumulate(s, runtime);
    }
}

void Aggregates::CountBand(const Band* band, bool hidden, ScriptRuntime& runtime) {
    auto counted = byCounted_.find(band);
    if (counted != byCounted_.end()) {
        for (int index : counted->second) {
            AggregateSlot& s = slots_[static_cast<std::size_t>(index)];
            if (hidden && !s.countInvisible) continue;
            Accumulate(s, runtime);
        }
    }
    // A hidden footer printed no totals, so they run on into the next one that prints.
    if (hidden) return;
    // A footer's totals start again once it has printed.
    auto owned = byOwner_.find(band);
    if (owned != byOwner_.end())
        for (int index : owned->second) {
            AggregateSlot& s = slots_[static_cast<std::size_t>(index)];
            s.sum = s.min = s.max = 0;
            s.count = 0;
        }
}

}  // namespace report::engine
