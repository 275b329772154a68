#pragma once
// The objects a layout's script and expressions name: report variables
// (fixed, set by the script, declared in the layout or asked from the
// service), views and bands with their properties (ViewProperties.h),
// datasets with their members, pages, and the Engine object, whose state is
// the walk's.
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/report/Report.h"
#include "platform/report/Script.h"
#include "platform/report/engine/DataSources.h"
#include "platform/report/engine/Diagnostics.h"
#include "platform/report/engine/LayoutPlan.h"
#include "platform/report/engine/RowMemory.h"

namespace report::engine {

// The script's Engine object: properties and methods are the names in
// lower case; false for a name it does not have.
class EngineObject {
public:
    virtual ~EngineObject() = default;
    virtual bool GetProperty(const std::string& property, Value& out) = 0;
    virtual bool SetProperty(const std::string& property, const Value& value) = 0;
    // `spelled`: the method as the script wrote it, for messages.
    virtual bool Invoke(const std::string& method, const std::string& spelled, std::span<const Value> arguments,
                        Value& out) = 0;
};

class ScriptObjects {
public:
    ScriptObjects(LayoutPlan& plan, const DataSources& sources, const RowMemory& rows, std::vector<FixedVariable>& fixed,
                  const GetValueCallback& getValue, Diagnostics& diagnostics, EngineObject& engine)
        : plan_(plan), sources_(sources), rows_(rows), fixed_(fixed), getValue_(getValue), diagnostics_(diagnostics),
          engine_(engine) {}
    ScriptObjects(const ScriptObjects&) = delete;
    ScriptObjects& operator=(const ScriptObjects&) = delete;

    // The runtime that evaluates the layout's variables.
    void Attach(ScriptRuntime& runtime) { runtime_ = &runtime; }

    // ScriptHost's names, properties, methods and objects.
    bool Get(const std::vector<std::string>& path, Value& out);
    bool Set(const std::vector<std::string>& path, const Value& value);
    bool Call(const std::vector<std::string>& path, std::span<const Value> arguments, Value& out);
    bool IsObject(std::string_view name) const;

private:
    bool GetVariable(const std::string& name, Value& out);
    // Report.Variables['X'] := V.
    void SetVariable(const std::string& name, const Value& value);
    bool GetOfView(ViewRuntime& vr, const std::string& property, Value& out) const;
    bool SetOfView(ViewRuntime& vr, const std::string& property, const Value& value);
    bool GetOfBand(const Band& band, const std::string& property, Value& out) const;
    bool DataSetMember(const std::string& object, const std::string& member, std::span<const Value> arguments, Value& out);

    LayoutPlan& plan_;
    const DataSources& sources_;
    const RowMemory& rows_;
    std::vector<FixedVariable>& fixed_;
    const GetValueCallback& getValue_;
    Diagnostics& diagnostics_;
    EngineObject& engine_;
    ScriptRuntime* runtime_ = nullptr;
    std::unordered_map<std::string, ExprPtr> variableExprs_;
    // Values the script gave report variables that are no texts (texts are
    // expressions, as the layout's own variables are).
    std::unordered_map<std::string, Value> scriptValues_;
};

}  // namespace report::engine
