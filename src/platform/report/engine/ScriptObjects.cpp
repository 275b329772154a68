/*
 * Resolves the dotted names of a layout's script and expressions to values, assignments and calls.
 * Get, Set and Call try Report and Engine first, then views; Get and Set go on to bands, Get and
 * Call to datasets. A single name reads as a report variable. New view text passes through
 * SetOfView, so the parsed segments stay in step with it. Attach must have supplied the runtime
 * before a variable declared with an expression is read, because GetVariable evaluates it there.
 */
#include "platform/report/engine/ScriptObjects.h"

#include <algorithm>
#include <cstring>

#include "platform/base/Text.h"
#include "platform/report/ViewProperties.h"

namespace report::engine {

namespace {

using corvexa::Lower;

// "Frame.Width" of Memo1.Frame.Width, in lower case.
std::string PropertyOf(const std::vector<std::string>& path) {
    // Reads path[1] unchecked, so callers must pass at least two names.
    std::string property = Lower(path[1]);
    for (std::size_t i = 2; i < path.size(); ++i) property += "." + Lower(path[i]);
    return property;
}

}  // namespace

// The first source that knows the name wins: fixed variables, values set by the script, the
// callback, then the layout's declaration. False means that none of them knows it, while a
// declared variable without a value is found and reads as null.
bool ScriptObjects::GetVariable(const std::string& name, Value& out) {
    for (const FixedVariable& fixed : fixed_)
        if (NamesEqual(fixed.name, name)) {
            out = fixed.value;
            return true;
        }
    if (!scriptValues_.empty())
        if (auto set = scriptValues_.find(Lower(name)); set != scriptValues_.end()) {
            out = set->second;
            return true;
        }
    const Variable* declared = nullptr;
    // The loop runs to the end, so of two declarations with the same name the later one counts.
    for (const Variable& v : plan_.GetLayout().variables)
        if (!v.IsCategory() && NamesEqual(v.name, name)) declared = &v;
    if (getValue_) {
        Value asked;
        // The callback gets the name as the layout spells it when it is declared there, otherwise
        // as the script wrote it. A null answer counts as no answer, and the lookup goes on to the
        // declaration.
        getValue_(declared ? std::string_view(declared->name) : std::string_view(name), asked);
        if (!asked.IsNull()) {
            out = std::move(asked);
            return true;
        }
    }
    if (!declared) return false;
    if (declared->value.empty()) {
        out = Value();
        return true;
    }
    // The expression is parsed on first use and kept under the lower-case name; SetVariable drops
    // it when the variable changes. If parsing throws, the entry stays empty and the next read
    // parses again.
    auto& expr = variableExprs_[Lower(name)];
    if (!expr) expr = ParseExpression(declared->value);
    out = runtime_->Evaluate(*expr);
    return true;
}

bool ScriptObjects::Get(const std::vector<std::string>& path, Value& out) {
    if (path.size() == 1) return GetVariable(path[0], out);
    const std::string object = Lower(path[0]);
    const std::string property = PropertyOf(path);
    if (object == "engine") return engine_.GetProperty(property, out);
    if (object == "report" && path.size() == 3 && property.starts_with("variables.")) {
        // An unknown name is an error here, while the same name used alone only makes Get return
        // false.
        if (!GetVariable(path[2], out)) throw ScriptException("Unknown variable \"" + path[2] + "\"");
        return true;
    }
    // Views come before bands and bands before datasets, so a view hides a dataset of the same
    // name.
    if (ViewRuntime* view = plan_.FindView(object)) return GetOfView(*view, property, out);
    if (Band* band = plan_.FindBand(object)) return GetOfBand(*band, property, out);
    return DataSetMember(path[0], property, {}, out);
}

bool ScriptObjects::GetOfView(ViewRuntime& vr, const std::string& property, Value& out) const {
    const View& v = *vr.view;
    if (IsTextProperty(property)) {
        out = Value::Text(v.kind == ViewKind::Rich ? v.rich.PlainText() : v.text);
        return true;
    }
    const ViewProperty* row = FindViewScriptProperty(property);
    if (!row) return false;
    out = row->Get(v);
    return true;
}

bool ScriptObjects::GetOfBand(const Band& b, const std::string& property, Value& out) const {
    if (property == "dataset") {
        // The band's dataset as an object: MasterData1.DataSet.RecordCount.
        std::string userName = b.dataSetName;
        // Without a name of its own, the band takes the user name of the dataset whose component
        // it refers to, and failing that the component name. The result is text, which serves as
        // the object's name for further member access.
        if (userName.empty())
            for (const DataSetRef& ref : plan_.GetLayout().dataSets)
                if (NamesEqual(ref.component, b.dataSet)) userName = ref.userName;
        if (userName.empty()) userName = b.dataSet;
        out = userName.empty() ? Value() : Value::Text(userName);
        return true;
    }
    const BandProperty* row = FindBandProperty(property);
    if (!row) return false;
    out = row->get(b);
    return true;
}

void ScriptObjects::SetVariable(const std::string& name, const Value& value) {
    for (FixedVariable& fixed : fixed_)
        if (NamesEqual(fixed.name, name)) {
            fixed.value = value;
            return;
        }
    const std::string key = Lower(name);
    // Both older forms go first. A value left in scriptValues_ would hide a new expression, since
    // GetVariable looks there before the declarations, and a kept parse would still give the old
    // result.
    variableExprs_.erase(key);
    scriptValues_.erase(key);
    if (!value.IsText()) {
        scriptValues_[key] = value;
        return;
    }
    // A text is an expression, as in the layout's variable list
    // ('''Text''' for a literal); one that does not read as an expression
    // counts as the text itself.
    std::vector<Variable>& variables = plan_.GetLayout().variables;
    Variable* declared = nullptr;
    for (Variable& v : variables)
        if (!v.IsCategory() && NamesEqual(v.name, name)) declared = &v;
    try {
        // Parsing now shows whether the text is an expression: "1 + 2" is kept as one and
        // evaluated on reading, while a text that fails to parse is stored as a plain value below.
        // Empty text is not parsed and leaves a declaration that reads as null.
        if (!value.TextRef().empty()) variableExprs_[key] = ParseExpression(value.TextRef());
    } catch (const ScriptException&) {
        variableExprs_.erase(key);
        scriptValues_[key] = value;
        return;
    }
    // The new text goes into the layout's own variable list, so later reads find it there as a
    // declaration; an undeclared name is added to the list.
    if (declared) declared->value = value.TextRef();
    else variables.push_back({name, value.TextRef()});
}

bool ScriptObjects::Set(const std::vector<std::string>& path, const Value& value) {
    if (path.size() < 2) {
        // With a single name, only fixed variables can be assigned; for other names the caller
        // gets false.
        if (path.size() == 1)
            for (FixedVariable& fixed : fixed_)
                if (NamesEqual(fixed.name, path[0])) {
                    fixed.value = value;
                    return true;
                }
        return false;
    }
    const std::string object = Lower(path[0]);
    const std::string property = PropertyOf(path);
    if (object == "report" && path.size() == 3 && property.starts_with("variables.")) {
        SetVariable(path[2], value);
        return true;
    }
    // A property the Engine object does not accept falls through to the lookups below.
    if (object == "engine" && engine_.SetProperty(property, value)) return true;
    // The layout's own queries take their SQL, parameters and state quietly:
    // they were reported once as not run.
    if (sources_.IsLayoutQuery(path[0]) && !sources_.Find(path[0])) return true;
    if (ViewRuntime* view = plan_.FindView(object)) return SetOfView(*view, property, value);
    if (Band* band = plan_.FindBand(object)) {
        const BandProperty* row = FindBandProperty(property);
        // A band property without a setter is read-only, and assigning to it answers false.
        if (!row || !row->set) return false;
        row->set(*band, value);
        return true;
    }
    return false;
}

bool ScriptObjects::SetOfView(ViewRuntime& vr, const std::string& property, const Value& value) {
    View& v = *vr.view;
    if (IsTextProperty(property)) {
        if (v.kind == ViewKind::Rich) v.rich = RichText::FromPlain(value.AsText());
        else v.text = value.AsText();
        ++vr.textChanges;
        // The segments come from the text, so they must be parsed again before the aggregate check
        // below, which reads them.
        plan_.ParseText(vr);
        for (const TextSegment& s : vr.segments)
            if (s.expr && AnyExpr(*s.expr, [](const Expr& e) { return e.kind == ExprKind::Aggregate; }))
                throw ScriptException("Aggregates cannot be set from the script");
        return true;
    }
    const ViewProperty* row = FindViewScriptProperty(property);
    // A property can be readable and still refuse assignment: GetOfView does not look at the
    // access mode, this does.
    if (!row || row->script != ScriptAccess::ReadWrite) return false;
    row->Set(v, value);
    return true;
}

// Missing datasets and the layout's own queries count as objects too, so that their members reach
// DataSetMember and read as empty.
bool ScriptObjects::IsObject(std::string_view name) const {
    const std::string lower = Lower(name);
    return lower == "report" || lower == "engine" || plan_.FindView(lower) || plan_.FindBand(lower) || plan_.IsPage(name) ||
           sources_.Find(name) || sources_.IsMissing(name) || sources_.IsLayoutQuery(name);
}

// Members of a dataset: the report's own ones read their current row and
// are never moved by the script (the bands go through them); a dataset the
// layout names but the report lacks, or a query of the layout, is empty.
bool ScriptObjects::DataSetMember(const std::string& object, const std::string& member, std::span<const Value> arguments,
                                  Value& out) {
    IDataSet* ds = sources_.Find(object);
    if (!ds && !sources_.IsMissing(object) && !sources_.IsLayoutQuery(object)) return false;
    // A negative count means the dataset cannot tell its size. RecordCount then reads as 0, but
    // IsEmpty asks Eof instead: with a count of -1 and a current row, RecordCount is 0 and IsEmpty
    // is false.
    if (member == "recordcount") out = Value::Integer(ds ? std::max<std::int64_t>(ds->RecordCount(), 0) : 0);
    else if (member == "eof") out = Value::Bool(!ds || ds->Eof());
    else if (member == "isempty") out = Value::Bool(!ds || ds->RecordCount() == 0 || (ds->RecordCount() < 0 && ds->Eof()));
    else if (member == "active") out = Value::Bool(ds != nullptr);
    else if (member == "fieldbyname" || member == "fieldvalues" || member.starts_with("fieldvalues.")) {
        // The field name is the first argument, or else the rest of the path: "fieldvalues.total"
        // gives "total". That second form arrives already in lower case.
        const std::string field = member == "fieldbyname" || member == "fieldvalues"
                                      ? (arguments.empty() ? std::string() : arguments[0].AsText())
                                      : member.substr(std::strlen("fieldvalues."));
        // Without a dataset there are no fields to check the name against, so each one reads as
        // null instead of raising the unknown field error.
        if (!ds) {
            out = Value();
            return true;
        }
        const int index = ds->FieldIndex(field);
        if (index < 0) throw ScriptException("Unknown field \"" + field + "\" in dataset \"" + object + "\"");
        // Reading through rows_ rather than the dataset gives the script the same held or finished
        // row that the bands print.
        out = rows_.FieldValue(*ds, index);
    } else if (member == "first" || member == "next" || member == "prior" || member == "last" || member == "open" ||
               member == "close" || member == "refresh" || member == "execsql" || member == "prepare") {
        // Open and Refresh are ignored without a warning, and so are all of these calls when there
        // is no dataset behind the name.
        if (ds && member != "open" && member != "refresh")
            diagnostics_.Warn("Script: \"" + object + "." + member + "\" skipped: the bands go through the dataset, the script does not move it");
        out = Value();
    } else if (!ds) {
        // SQL.Text, ParamByName('P'): the query is not run, so nothing of it matters.
        out = member == "parambyname" || member == "sql" ? Value::Text(object) : Value();
    } else {
        return false;
    }
    return true;
}

bool ScriptObjects::Call(const std::vector<std::string>& path, std::span<const Value> arguments, Value& out) {
    if (path.size() < 2) return false;
    const std::string object = Lower(path[0]);
    std::string method = Lower(path[1]);
    // A longer path folds into one method name: Memo1.Lines.Add becomes "lines.add".
    for (std::size_t i = 2; i < path.size(); ++i) method += "." + Lower(path[i]);
    if ((object == "report" || plan_.IsPage(object)) && (method == "findobject" || method == "findcomponent")) {
        if (arguments.size() != 1) throw ScriptException(path[0] + "." + path[1] + " takes the name of an object");
        const std::string name = arguments[0].AsText();
        const std::string lower = Lower(name);
        // The found object is handed back as its name in text, and an unknown one as null, so the
        // script can test the result.
        out = plan_.FindView(lower) || plan_.FindBand(lower) || plan_.IsPage(name) ? Value::Text(name) : Value();
        return true;
    }
    if (object == "engine") return engine_.Invoke(method, path[1], arguments, out);
    if (ViewRuntime* found = plan_.FindView(object)) {
        ViewRuntime& vr = *found;
        const bool lines = method == "lines.add" || method == "memo.add" || method == "lines.clear" || method == "memo.clear";
        if (!lines || vr.view->kind == ViewKind::Rich) return false;
        std::string text = vr.view->text;
        if (method.ends_with(".clear")) {
            text.clear();
        } else {
            if (arguments.size() != 1) throw ScriptException(path[0] + "." + method + " takes one text");
            // The line break goes between lines only: adding "B" to "A" gives "A\r\nB", and adding
            // it to empty text gives "B".
            if (!text.empty()) text += "\r\n";
            text += arguments[0].AsText();
        }
        // Going through Set parses the text again and refuses aggregates, just as an assignment to
        // Text does.
        Set({path[0], "Text"}, Value::Text(std::move(text)));
        out = Value();
        return true;
    }
    return DataSetMember(path[0], method, arguments, out);
}

}  // namespace report::engine
