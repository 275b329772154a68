#pragma once
// The properties of views and bands that scripts read and set, each in one
// row: its name as the layout documents spell it (scripts use the same
// names, case-insensitive), how its value reads and how a script sets it.
#include <span>
#include <string_view>

#include "platform/report/Layout.h"
#include "platform/report/Value.h"

namespace report {

template <typename Object>
struct ObjectProperty {
    const char* name;                              // "Frame.Width"
    Value (*get)(const Object&);
    void (*set)(Object&, const Value&);            // null: read-only for scripts
};
using ViewProperty = ObjectProperty<View>;
using BandProperty = ObjectProperty<Band>;

// The row of a property by its name, case-insensitive; null when none.
const ViewProperty* FindViewProperty(std::string_view name);
const BandProperty* FindBandProperty(std::string_view name);

// The names under which scripts read and set a text view's text.
bool IsTextProperty(std::string_view name);

}  // namespace report
