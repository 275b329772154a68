/*
 * Walks parsed expressions and statements and computes their values, with the host supplying
 * fields, report variables and object members. RunMain, CallEvent and Evaluate are the ways in;
 * they lead to Run for statements and Eval for expressions, which call each other through script
 * routines. Report objects travel as Text values holding their names, so a dotted path is
 * rewritten step by step until the host knows it. Frames, "with" scopes, the depth and the step
 * count are shared by nested runs, and guard objects restore the first three when an exception
 * passes. Globals start out null, so RunMain has to come before any handler that relies on values
 * set by the main block.
 */
#include <cmath>
#include <cstring>

#include "platform/base/Text.h"
#include "platform/report/Errors.h"
#include "platform/report/Layout.h"
#include "platform/report/PreparedPages.h"
#include "platform/report/Script.h"

namespace report {
namespace {

using corvexa::Lower;

std::string JoinPath(const std::vector<std::string>& path) {
    std::string out;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (i) out.push_back('.');
        out += path[i];
    }
    return out;
}

// Three-way order behind the comparison operators, case labels and list membership. One text
// operand makes it a text comparison, case-sensitive and character by character, so the number 10
// against the text '9' gives -1 because "1" sorts before "9".
int Compare(const Value& a, const Value& b) {
    if (a.IsText() || b.IsText()) {
        if (a.IsText() && b.IsText()) return a.TextRef().compare(b.TextRef()) < 0 ? -1 : (a.TextRef() == b.TextRef() ? 0 : 1);
        std::string x = a.AsText(), y = b.AsText();
        return x < y ? -1 : (x == y ? 0 : 1);
    }
    if (a.IsNull() && b.IsNull()) return 0;
    double x = a.AsNumber(), y = b.AsNumber();
    // If either number is NaN both tests fail and the result is 0, so the pair counts as equal.
    return x < y ? -1 : (x > y ? 1 : 0);
}

// Names are stored in lower case because ResolveName compares them with a lowered name; an entry
// with a capital would not be found.
struct Constant {
    const char* name;
    std::int64_t value;
};
// Constants scripts name: colours (0x00BBGGRR), and the members of the sets
// they assign (font styles, frame sides, StringReplace flags, dialog buttons)
// as bits, so that [fsBold, fsItalic] is their union.
constexpr Constant kConstants[] = {
    {"clblack", 0x000000},  {"clwhite", 0xFFFFFF}, {"clred", 0x0000FF},    {"clgreen", 0x008000},
    {"clblue", 0xFF0000},   {"clyellow", 0x00FFFF}, {"clgray", 0x808080},  {"clgrey", 0x808080},
    {"clsilver", 0xC0C0C0}, {"clmaroon", 0x000080}, {"clnavy", 0x800000},  {"clolive", 0x008080},
    {"clpurple", 0x800080}, {"clteal", 0x808000},  {"cllime", 0x00FF00},   {"clfuchsia", 0xFF00FF},
    {"claqua", 0xFFFF00},   {"clnone", 0x1FFFFFFF},
    {"fsbold", kBold},      {"fsitalic", kItalic}, {"fsunderline", kUnderline}, {"fsstrikeout", kStrikeOut},
    {"ftleft", kFrameLeft}, {"ftright", kFrameRight}, {"fttop", kFrameTop}, {"ftbottom", kFrameBottom},
    {"rfreplaceall", 1},    {"rfignorecase", 2},
    {"mtwarning", 0},       {"mterror", 1},        {"mtinformation", 2},   {"mtconfirmation", 3}, {"mtcustom", 4},
    {"mbyes", 1},           {"mbno", 2},           {"mbok", 4},            {"mbcancel", 8},
    {"mrnone", 0},          {"mrok", 1},           {"mrcancel", 2},        {"mryes", 6},          {"mrno", 7},
    {"haleft", 0},          {"haright", 1},        {"hacenter", 2},        {"hablock", 3},
    {"vatop", 0},           {"vabottom", 1},       {"vacenter", 2},
};

// Members any value answers: a field read through FieldByName('X').AsString.
bool ConvertedValue(const Value& v, const std::string& member, Value& out) {
    // An unknown member returns false with out untouched, which lets the caller go on to its own
    // error.
    const std::string m = Lower(member);
    if (m == "value") out = v;
    else if (m == "asstring" || m == "text" || m == "displaytext") out = Value::Text(v.AsText());
    else if (m == "asinteger") out = Value::Integer(v.AsInteger());
    else if (m == "asfloat" || m == "ascurrency") out = Value::Number(v.AsNumber());
    else if (m == "asboolean") out = Value::Bool(v.AsBool());
    else if (m == "asdatetime") out = Value::DateTime(v.AsNumber());
    else if (m == "isnull") out = Value::Bool(v.IsNull());
    else return false;
    return true;
}

// Splits at each dot and gives at least one element: "Page1.FindObject" becomes two names, and a
// name without dots comes back alone.
std::vector<std::string> SplitName(const std::string& dotted) {
    std::vector<std::string> path;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = dotted.find('.', start);
        // For the last part dot is npos, and the huge count that results is cut by substr to the
        // end of the string.
        path.push_back(dotted.substr(start, dot - start));
        if (dot == std::string::npos) return path;
        start = dot + 1;
    }
}

}  // namespace

// Declared globals get a null entry under their lower-case name at once, so that FindVariable
// finds them and an assignment lands here and not at the host. The script may be null; expressions
// can still be evaluated then.
ScriptRuntime::ScriptRuntime(std::shared_ptr<const Script> script, ScriptHost& host)
    : script_(std::move(script)), host_(host) {
    if (script_)
        for (const std::string& g : script_->Globals()) globals_[Lower(g)] = Value();
}

void ScriptRuntime::StartRun() {
    // An entry made while depth_ is above 0 comes from inside a running evaluation or routine. It
    // keeps the count, so expressions that call back through the host can't renew their own
    // budget.
    if (depth_ == 0) steps_ = 0;
}

// Charged for each statement, loop pass, routine call and function call. The budget itself may be
// used up fully; the step after it throws.
void ScriptRuntime::Step() {
    if (++steps_ > kScriptStepBudget)
        throw ScriptException("Script stopped after " + std::to_string(kScriptStepBudget) +
                              " steps: an endless loop?");
}

void ScriptRuntime::RunMain() {
    if (!script_) return;
    StartRun();
    // The main block runs without a frame of its own, so with no routine active its plain names
    // are looked up among the globals first.
    Run(script_->Main());
}

bool ScriptRuntime::HasRoutine(std::string_view name) const { return script_ && script_->FindRoutine(name); }

void ScriptRuntime::CallEvent(std::string_view routineName, std::string_view senderName) {
    const Routine* routine = script_ ? script_->FindRoutine(routineName) : nullptr;
    if (!routine) throw ScriptException("Event handler \"" + std::string(routineName) + "\" is not in the script");
    StartRun();
    // Warnings raised by the handler name the sender, and the former name returns when the handler
    // ends or throws.
    Within within(*this, senderName);
    std::vector<Value> args;
    if (!routine->params.empty()) args.push_back(Value::Text(std::string(senderName)));
    // CallRoutine insists on an exact count. Resizing fills parameters after Sender with nulls: a
    // handler declared with three parameters gets the sender's name and two nulls, one with none
    // gets no arguments.
    args.resize(routine->params.size());
    CallRoutine(*routine, std::move(args));
}

Value ScriptRuntime::Evaluate(const Expr& expr) {
    StartRun();
    // Host names may evaluate further expressions (a variable defined by an
    // expression): nesting counts against the same depth and step budget.
    if (depth_ >= kScriptMaxDepth) throw ScriptException("Expressions nested too deeply (a variable that refers to itself?)");
    ++depth_;
    // Lowers the depth on an exception too; otherwise failed expressions would add up until each
    // later one was refused as nested too deeply.
    struct Leave {
        int& depth;
        ~Leave() { --depth; }
    } leave{depth_};
    return Eval(expr);
}

void ScriptRuntime::AppendEvaluated(const Expr& expr, std::string& out) {
    // Fields go straight to the host, past the run start and the depth check in Evaluate.
    if (expr.kind == ExprKind::Field) {
        host_.AppendField(expr, out);
        return;
    }
    Evaluate(expr).AppendText(out);
}

// Runs a script procedure or function in a fresh frame. Arguments come in already evaluated, in
// the caller's frame, and are held as the routine's own values, so assigning to a parameter
// doesn't change the caller's variable.
Value ScriptRuntime::CallRoutine(const Routine& routine, std::vector<Value> args) {
    if (depth_ >= kScriptMaxDepth) throw ScriptException("Script calls nested too deeply in \"" + routine.name + "\"");
    if (args.size() != routine.params.size())
        throw ScriptException("\"" + routine.name + "\" called with " + std::to_string(args.size()) + " arguments; it takes " +
                              std::to_string(routine.params.size()));
    Step();
    Frame frame;
    for (std::size_t i = 0; i < routine.params.size(); ++i) frame.vars[Lower(routine.params[i])] = std::move(args[i]);
    for (const std::string& l : routine.locals) frame.vars[Lower(l)] = Value();
    // A function hands back what its body leaves in "result"; a body that doesn't assign it
    // returns null.
    if (routine.isFunction) frame.vars["result"] = Value();
    frames_.push_back(std::move(frame));
    ++depth_;
    // Declared right after the push and the increment it undoes, so nothing can throw in between
    // and leave the stack and the depth out of step.
    struct Unwind {
        ScriptRuntime& rt;
        ~Unwind() {
            --rt.depth_;
            rt.frames_.pop_back();
        }
    } unwind{*this};
    // The flow is dropped here: Exit has done its work once the body stops, and it must not end
    // the caller as well.
    Run(routine.body);
    // The returned value is copied out before the guard above removes the frame that holds it.
    return routine.isFunction ? frames_.back().vars["result"] : Value();
}

// The first flow other than Normal skips the rest of the list and goes up to whoever handles it:
// the nearest loop for Break and Continue, the routine for Exit.
ScriptRuntime::Flow ScriptRuntime::Run(const std::vector<StmtPtr>& statements) {
    for (const StmtPtr& s : statements) {
        Flow f = Run(*s);
        if (f != Flow::Normal) return f;
    }
    return Flow::Normal;
}

ScriptRuntime::Flow ScriptRuntime::Run(const Stmt& s) {
    Step();
    try {
        switch (s.kind) {
        case StmtKind::Empty: return Flow::Normal;
        case StmtKind::Block: return Run(s.body);
        case StmtKind::With: {
            // The old size is kept because one "with" can name several objects. The pointers refer
            // into the statement tree, which must stay alive while the body runs.
            const std::size_t depth = withScopes_.size();
            for (const auto& scope : s.scopes) withScopes_.push_back(&scope);
            struct Leave {
                std::vector<const std::vector<std::string>*>& scopes;
                std::size_t depth;
                // Cutting back to the saved size removes all the scopes of this statement, whether
                // the body ends normally, by Break or Exit, or by an exception.
                ~Leave() { scopes.resize(depth); }
            } leave{withScopes_, depth};
            return Run(s.body);
        }
        case StmtKind::Assign:
            // The right side is evaluated before the object or index inside the target.
            if (s.targetExpr) AssignTo(*s.targetExpr, Eval(*s.expr));
            else Assign(s.target, Eval(*s.expr), s.line);
            return Flow::Normal;
        case StmtKind::Call:
            // A bare name used as a statement may run a routine, a built-in function or a host
            // method without arguments, so resolving it does the work and the value is dropped. If
            // nothing answers, a dotted name stops the script while a single name is skipped with
            // a warning.
            if (s.expr->kind == ExprKind::Name) {
                Value ignored;
                if (ResolveName(*s.expr, ignored)) return Flow::Normal;
                if (s.expr->path.size() != 1) throw ScriptException("Unknown identifier \"" + JoinPath(s.expr->path) + "\"");
                WarnUnknown(s.expr->path[0], true);
            } else if (s.expr->kind == ExprKind::Call) {
                EvalCall(*s.expr, true);
            } else {
                Eval(*s.expr);
            }
            return Flow::Normal;
        case StmtKind::If:
            if (Eval(*s.expr).AsBool()) return Run(s.body);
            // Without an else part the list is empty and gives Normal.
            return Run(s.elseBody);
        case StmtKind::While:
            while (Eval(*s.expr).AsBool()) {
                // Each pass is charged here, because a body without statements charges nothing and
                // an endless loop around it would otherwise not be stopped.
                Step();
                Flow f = Run(s.body);
                // Continue needs no test: it has already cut the body short, and the loop goes on
                // to its condition.
                if (f == Flow::Break) break;
                if (f == Flow::Exit) return f;
            }
            return Flow::Normal;
        case StmtKind::Repeat:
            for (;;) {
                Step();
                Flow f = Run(s.body);
                if (f == Flow::Break) break;
                if (f == Flow::Exit) return f;
                // The condition is tested after the body, and true ends the loop, the reverse of
                // while. After a Continue it is still tested.
                if (Eval(*s.expr).AsBool()) break;
            }
            return Flow::Normal;
        case StmtKind::For: {
            std::int64_t from = Eval(*s.expr).AsInteger();
            std::int64_t to = Eval(*s.expr2).AsInteger();
            std::int64_t stepBy = s.downTo ? -1 : 1;
            for (std::int64_t i = from; s.downTo ? i >= to : i <= to; i += stepBy) {
                Step();
                Assign(s.target, Value::Integer(i), s.line);
                Flow f = Run(s.body);
                if (f == Flow::Break) break;
                if (f == Flow::Exit) return f;
            }
            return Flow::Normal;
        }
        case StmtKind::Exit: return Flow::Exit;
        case StmtKind::Break: return Flow::Break;
        case StmtKind::Continue: return Flow::Continue;
        case StmtKind::Case: {
            // The selector is evaluated once, then labels are tried in written order. The first
            // match runs its branch and ends the statement, without falling into the next one.
            const Value selector = Eval(*s.expr);
            for (const Stmt::Branch& branch : s.branches)
                for (const auto& label : branch.labels)
                    if (Matches(selector, *label)) return Run(*branch.statement);
            return Run(s.elseBody);
        }
        }
    } catch (const ScriptException& e) {
        // Name the line once, where the error first surfaces.
        std::string message = e.what();
        if (message.find(" (script line ") == std::string::npos && s.line > 0)
            throw ScriptException(message + " (script line " + std::to_string(s.line) + ")");
        throw;
    }
    return Flow::Normal;
}

// Takes a name already in lower case. It sees the innermost frame and the globals, not the locals
// of the calling routines. A pointer to a local is valid until that routine's frame is popped, so
// use it before running more script.
Value* ScriptRuntime::FindVariable(const std::string& lowerName) {
    if (!frames_.empty()) {
        auto it = frames_.back().vars.find(lowerName);
        if (it != frames_.back().vars.end()) return &it->second;
    }
    auto g = globals_.find(lowerName);
    return g == globals_.end() ? nullptr : &g->second;
}

std::vector<std::string> ScriptRuntime::InScope(const std::vector<std::string>& scope, const std::vector<std::string>& path) {
    std::vector<std::string> full = scope;
    full.insert(full.end(), path.begin(), path.end());
    return full;
}

// Sender.Visible: a local holding an object name stands for that object.
// A global holds an object when it names one (M := Page1.FindObject('X')).
std::vector<std::string> ScriptRuntime::HostPath(const std::vector<std::string>& path) {
    // Single names are left alone, since replacing them would turn a variable into its own
    // content. With Sender holding "Memo1", Sender.Visible becomes Memo1.Visible.
    if (path.size() > 1) {
        const std::string lower = Lower(path[0]);
        const Value* held = nullptr;
        if (!frames_.empty()) {
            auto it = frames_.back().vars.find(lower);
            // A local counts as found whatever it holds, so one with a number in it hides a global
            // of the same name and leaves the path unchanged.
            if (it != frames_.back().vars.end()) held = &it->second;
        }
        if (!held) {
            auto g = globals_.find(lower);
            // A global must name a known object before it replaces anything; a global holding
            // ordinary text would otherwise send the path to a name that doesn't exist.
            if (g != globals_.end() && g->second.IsText() && host_.IsObject(g->second.TextRef())) held = &g->second;
        }
        if (held && held->IsText()) {
            std::vector<std::string> replaced = path;
            replaced[0] = held->TextRef();
            return replaced;
        }
    }
    return path;
}

// Last resort after every real lookup, because it reports the member and lets the script go on.
// False means that the path has one name or doesn't start with an object, and the caller must
// raise its own error.
bool ScriptRuntime::SkipUnknownMember(const std::vector<std::string>& path, const char* what) {
    if (path.size() < 2 || !host_.IsObject(path[0])) return false;
    host_.ScriptWarning("Script: \"" + JoinPath(path) + "\" is not available in this service; " + what);
    return true;
}

// Band.DataSet.RecordCount: the longest leading part of the path, of two
// names or more, that names another object, replaced by that object. The
// path gets shorter each time, so chains end.
bool ScriptRuntime::ThroughObject(const std::vector<std::string>& path, std::vector<std::string>& rewritten) {
    // Needs a path that isn't empty, as the size less one would wrap. If Band.DataSet gives the
    // object name "Orders", then Band.DataSet.RecordCount is tried with k = 2 and becomes
    // Orders.RecordCount. Paths of one or two names have no such leading part and return false.
    for (std::size_t k = path.size() - 1; k >= 2; --k) {
        Value object;
        if (host_.GetName({path.begin(), path.begin() + static_cast<std::ptrdiff_t>(k)}, object) && object.IsText() &&
            host_.IsObject(object.TextRef())) {
            rewritten = {object.TextRef()};
            rewritten.insert(rewritten.end(), path.begin() + static_cast<std::ptrdiff_t>(k), path.end());
            return true;
        }
    }
    return false;
}

// Reads a path by trying a host name, then a host method without arguments, then the path
// rewritten through an object it refers to, and finally a conversion such as AsString on the value
// before the last name. Once rewritten, the shorter path decides the result.
bool ScriptRuntime::LookUp(const std::vector<std::string>& path, Value& out) {
    if (host_.GetName(path, out)) return true;
    if (path.size() < 2) return false;
    if (host_.CallMethod(path, {}, out)) return true;
    std::vector<std::string> rewritten;
    if (ThroughObject(path, rewritten)) return LookUp(rewritten, out);
    // Memo1.Text.AsString: a member of a plain value.
    Value value;
    return host_.GetName({path.begin(), path.end() - 1}, value) && ConvertedValue(value, path.back(), out);
}

// The writing side of LookUp. Methods and conversions have no place here, and false leaves the
// caller free to try another scope or to warn.
bool ScriptRuntime::Store(const std::vector<std::string>& path, const Value& value) {
    if (host_.SetName(path, value)) return true;
    std::vector<std::string> rewritten;
    return ThroughObject(path, rewritten) && Store(rewritten, value);
}

bool ScriptRuntime::Invoke(const std::vector<std::string>& path, std::span<const Value> arguments, Value& out) {
    if (host_.CallMethod(path, arguments, out)) return true;
    std::vector<std::string> rewritten;
    return ThroughObject(path, rewritten) && Invoke(rewritten, arguments, out);
}

std::vector<std::string> ScriptRuntime::IndexedPath(const Expr& call, const Value& index) const {
    // The call's name must end in "[]", which is cut off: "Report.Variables[]" with index 'X'
    // gives Report, Variables, X. The index stays one element even when it contains dots.
    std::vector<std::string> path = SplitName(call.name.substr(0, call.name.size() - 2));
    path.push_back(index.AsText());
    return path;
}

void ScriptRuntime::AssignTo(const Expr& target, Value value) {
    std::vector<std::string> path;
    if (target.kind == ExprKind::Member) {
        // The object part is evaluated first and must give the name of a report object; other
        // values have no members that can be set.
        const Value object = Eval(*target.args[0]);
        if (!object.IsText() || !host_.IsObject(object.TextRef()))
            throw ScriptException("Cannot assign to \"" + JoinPath(target.path) + "\" of a value that is no report object");
        path.push_back(object.TextRef());
        path.insert(path.end(), target.path.begin(), target.path.end());
    } else {
        path = HostPath(IndexedPath(target, Eval(*target.args.at(0))));
    }
    // The warning stands second so that it is raised just when storing has failed.
    if (Store(path, value) || SkipUnknownMember(path, "the assignment is skipped")) return;
    throw ScriptException("Cannot assign to unknown name \"" + JoinPath(path) + "\"");
}

// Both ends of a range belong to it: 5 matches 3..5, while a range written 5..3 matches nothing.
// The upper end is evaluated only if the lower test passes.
bool ScriptRuntime::Matches(const Value& value, const Expr& label) {
    if (label.kind == ExprKind::Binary && label.op == Op::Range)
        return Compare(value, Eval(*label.args[0])) >= 0 && Compare(value, Eval(*label.args[1])) <= 0;
    return Compare(value, Eval(label)) == 0;
}

Value ScriptRuntime::EvalMember(const Expr& e) {
    const Value object = Eval(*e.args[0]);
    Value out;
    if (object.IsText() && host_.IsObject(object.TextRef())) {
        std::vector<std::string> path{object.TextRef()};
        path.insert(path.end(), e.path.begin(), e.path.end());
        if (e.methodCall) {
            std::vector<Value> arguments;
            // Starts at 1 because args[0] is the object itself. The arguments are evaluated before
            // the call is tried, so their effects remain even if the method turns out to be
            // unknown and is skipped.
            for (std::size_t i = 1; i < e.args.size(); ++i) arguments.push_back(Eval(*e.args[i]));
            if (Invoke(path, arguments, out)) return out;
        } else if (LookUp(path, out)) {
            return out;
        }
        if (SkipUnknownMember(path, "read as empty")) return Value();
        throw ScriptException("Unknown member \"" + JoinPath(path) + "\"");
    }
    // For a value that is no object, a single conversion name without parentheses is accepted. It
    // is tried before the null check below, so IsNull can answer for a null value.
    if (!e.methodCall && e.path.size() == 1 && ConvertedValue(object, e.path[0], out)) return out;
    if (object.IsNull()) throw ScriptException("\"" + JoinPath(e.path) + "\" of nothing (nil)");
    throw ScriptException("\"" + JoinPath(e.path) + "\" is no member of the value \"" + object.AsText() + "\"");
}

void ScriptRuntime::Assign(const std::vector<std::string>& target, Value value, int) {
    if (target.size() == 1) {
        // The script's own variables come before the host, so a local named like a report variable
        // keeps the assignment to itself.
        if (Value* v = FindVariable(Lower(target[0]))) {
            *v = std::move(value);
            return;
        }
    }
    // The host's own names win over the "with" objects, which are then tried from the innermost
    // outwards. The warning has to wait until all of them have refused, or a valid property of an
    // outer object would be skipped.
    if (Store(HostPath(target), value)) return;
    for (auto scope = withScopes_.rbegin(); scope != withScopes_.rend(); ++scope)
        if (Store(HostPath(InScope(**scope, target)), value)) return;
    if (SkipUnknownMember(HostPath(target), "the assignment is skipped")) return;
    throw ScriptException("Cannot assign to unknown name \"" + JoinPath(target) + "\"");
}

// Resolves a name in a fixed order: script variables, literals and constants, routines and
// built-in functions without arguments, the host, "with" objects, registered functions, and last
// an object's own name. The earlier meaning hides the later ones, so changing the order changes
// what existing scripts do. Resolving can run script code.
bool ScriptRuntime::ResolveName(const Expr& expr, Value& out) {
    const auto& path = expr.path;
    if (path.size() == 1) {
        std::string lower = Lower(path[0]);
        if (Value* v = FindVariable(lower)) {
            out = *v;
            return true;
        }
        if (lower == "true" || lower == "false") {
            out = Value::Bool(lower == "true");
            return true;
        }
        if (lower == "nil" || lower == "null") {
            out = Value();
            return true;
        }
        for (const Constant& c : kConstants)
            if (lower == c.name) {
                out = Value::Integer(c.value);
                return true;
            }
        // A routine with parameters isn't called by its bare name; the search goes on below.
        if (const Routine* r = script_ ? script_->FindRoutine(lower) : nullptr; r && r->params.empty()) {
            out = CallRoutine(*r, {});
            return true;
        }
        // Functions without arguments are called without parentheses too (Date, Now).
        if (const BuiltinFunction* builtin = FindBuiltinFunction(lower); builtin && builtin->minArguments == 0) {
            // A call node without arguments sends the function through EvalCall, so it is charged
            // and checked like one written with parentheses.
            Expr call;
            call.kind = ExprKind::Call;
            call.name = lower;
            out = EvalCall(call);
            return true;
        }
    }
    if (LookUp(HostPath(path), out)) return true;
    for (auto scope = withScopes_.rbegin(); scope != withScopes_.rend(); ++scope)
        if (LookUp(HostPath(InScope(**scope, path)), out)) return true;
    if (path.size() == 1) {
        // Registered functions are remembered under their lower-case name for the life of the
        // runtime. Failed lookups aren't remembered and are made again next time.
        auto fn = registered_.find(Lower(path[0]));
        std::shared_ptr<const FunctionInfo> info = fn != registered_.end() ? fn->second : FindFunction(path[0]);
        if (info) {
            registered_[Lower(path[0])] = info;
            out = info->call({});
            return true;
        }
    }
    // An object named on its own is a reference to it: Engine.ShowBand(Child1).
    if (path.size() == 1 && host_.IsObject(path[0])) {
        out = Value::Text(path[0]);
        return true;
    }
    // Must stay last: it answers true for any unknown member of a known object and so would hide
    // the other meanings.
    if (SkipUnknownMember(HostPath(path), "read as empty")) {
        out = Value();
        return true;
    }
    return false;
}

Value ScriptRuntime::Eval(const Expr& e) {
    switch (e.kind) {
    case ExprKind::Literal: return e.literal;
    case ExprKind::Field: return host_.FieldValue(e);
    case ExprKind::PageNumber: return Value::Integer(host_.PageNumber());
    case ExprKind::TotalPages: return Value::Integer(host_.TotalPages());
    case ExprKind::LineNumber: return Value::Integer(host_.LineNumber());
    case ExprKind::Aggregate: return host_.Aggregate(e);
    case ExprKind::Name: {
        Value v;
        if (!ResolveName(e, v)) throw ScriptException("Unknown identifier \"" + JoinPath(e.path) + "\"");
        return v;
    }
    case ExprKind::Call: return EvalCall(e);
    case ExprKind::Member: return EvalMember(e);
    case ExprKind::Array: {
        // A set of flags: the union of its members' bits.
        std::int64_t bits = 0;
        // [rfReplaceAll, rfIgnoreCase] gives 1 or 2, that is 3, and an empty list gives 0. Other
        // kinds of value are refused because they have no bits to join.
        for (const auto& a : e.args) {
            const Value v = Eval(*a);
            if (v.kind() != Value::Kind::Integer)
                throw ScriptException("A list in brackets holds flags here (fsBold, rfReplaceAll), not \"" + v.AsText() + "\"");
            bits |= v.AsInteger();
        }
        return Value::Integer(bits);
    }
    case ExprKind::Unary: {
        Value v = Eval(*e.args[0]);
        if (e.op == Op::Not) {
            // Integers are inverted bit by bit, so "not 5" is -6; other kinds are negated as truth
            // values.
            if (v.kind() == Value::Kind::Integer) return Value::Integer(~v.AsInteger());
            return Value::Bool(!v.AsBool());
        }
        // Negating through unsigned lets the smallest 64-bit integer wrap to itself, where signed
        // negation would be undefined.
        if (v.kind() == Value::Kind::Integer) return Value::Integer(static_cast<std::int64_t>(0 - static_cast<std::uint64_t>(v.AsInteger())));
        return Value::Number(-v.AsNumber());
    }
    case ExprKind::Binary: break;
    }
    // Handled before the operands are evaluated in the usual way: a list on the right may hold
    // ranges and texts, which evaluating it as a set of flags would refuse.
    if (e.op == Op::In) {
        const Value item = Eval(*e.args[0]);
        if (e.args[1]->kind == ExprKind::Array) {
            for (const auto& label : e.args[1]->args)
                if (Matches(item, *label)) return Value::Bool(true);
            return Value::Bool(false);
        }
        // fsBold in Memo1.Font.Style: a flag of a set held as bits.
        return Value::Bool((Eval(*e.args[1]).AsInteger() & item.AsInteger()) != 0);
    }
    if (e.op == Op::Range) throw ScriptException("A range a..b stands only in a list or a case label");
    if (e.op == Op::And || e.op == Op::Or) {
        Value a = Eval(*e.args[0]);
        // An integer on the left may mean a bitwise operation, so the right side is evaluated as
        // well: 6 and 3 is 2, 6 or 1 is 7. If the right side is no integer, both count as truth
        // values.
        if (a.kind() == Value::Kind::Integer) {
            Value b = Eval(*e.args[1]);
            if (b.kind() == Value::Kind::Integer)
                return Value::Integer(e.op == Op::And ? (a.AsInteger() & b.AsInteger()) : (a.AsInteger() | b.AsInteger()));
            return Value::Bool(e.op == Op::And ? (a.AsBool() && b.AsBool()) : (a.AsBool() || b.AsBool()));
        }
        // With any other kind on the left the right side is skipped once the result is known, so a
        // test for nil can guard the member access after it.
        if (e.op == Op::And && !a.AsBool()) return Value::Bool(false);
        if (e.op == Op::Or && a.AsBool()) return Value::Bool(true);
        return Value::Bool(Eval(*e.args[1]).AsBool());
    }
    Value a = Eval(*e.args[0]);
    Value b = Eval(*e.args[1]);
    bool ints = a.kind() == Value::Kind::Integer && b.kind() == Value::Kind::Integer;
    switch (e.op) {
    case Op::Add:
        // One text operand makes this a concatenation: 'No ' + 5 is "No 5", and 5 + '5' is "55".
        if (a.IsText() || b.IsText()) {
            std::string s = a.AsText();
            b.AppendText(s);
            return Value::Text(std::move(s));
        }
        // Integer sums, differences and products are computed as unsigned so that an overflow
        // wraps around and isn't undefined.
        if (ints) return Value::Integer(static_cast<std::int64_t>(static_cast<std::uint64_t>(a.AsInteger()) + static_cast<std::uint64_t>(b.AsInteger())));
        if (a.IsDateLike()) return Value::DateTime(a.AsNumber() + b.AsNumber());
        return Value::Number(a.AsNumber() + b.AsNumber());
    case Op::Sub:
        if (ints) return Value::Integer(static_cast<std::int64_t>(static_cast<std::uint64_t>(a.AsInteger()) - static_cast<std::uint64_t>(b.AsInteger())));
        // A date less a number stays a date; a date less a date is a plain number.
        if (a.IsDateLike() && !b.IsDateLike()) return Value::DateTime(a.AsNumber() - b.AsNumber());
        return Value::Number(a.AsNumber() - b.AsNumber());
    case Op::Mul:
        if (ints) return Value::Integer(static_cast<std::int64_t>(static_cast<std::uint64_t>(a.AsInteger()) * static_cast<std::uint64_t>(b.AsInteger())));
        return Value::Number(a.AsNumber() * b.AsNumber());
    case Op::Div:
        if (b.AsNumber() == 0) throw ScriptException("Division by zero");
        // The result is a Number even for two integers: 7 / 2 is 3.5.
        return Value::Number(a.AsNumber() / b.AsNumber());
    case Op::IntDiv:
    case Op::Mod: {
        std::int64_t x = a.AsInteger(), y = b.AsInteger();
        if (y == 0) throw ScriptException("Division by zero");
        // The smallest 64-bit integer divided by -1 doesn't fit and would be undefined in C++, so
        // -1 is answered without dividing. A remainder by -1 is 0 in any case.
        if (y == -1) return Value::Integer(e.op == Op::Mod ? 0 : static_cast<std::int64_t>(0 - static_cast<std::uint64_t>(x)));
        // Division drops the fraction towards zero, and the remainder takes the sign of the left
        // operand: -7 div 2 is -3 and -7 mod 2 is -1.
        return Value::Integer(e.op == Op::IntDiv ? x / y : x % y);
    }
    case Op::Xor: return ints ? Value::Integer(a.AsInteger() ^ b.AsInteger()) : Value::Bool(a.AsBool() != b.AsBool());
    case Op::Eq: return Value::Bool(Compare(a, b) == 0);
    case Op::Ne: return Value::Bool(Compare(a, b) != 0);
    case Op::Lt: return Value::Bool(Compare(a, b) < 0);
    case Op::Gt: return Value::Bool(Compare(a, b) > 0);
    case Op::Le: return Value::Bool(Compare(a, b) <= 0);
    case Op::Ge: return Value::Bool(Compare(a, b) >= 0);
    default: break;
    }
    throw ScriptException("Unsupported operator");
}

void ScriptRuntime::WarnUnknown(const std::string& name, bool statement) {
    std::string message = where_.empty() ? std::string("Script") : std::string(where_);
    message += statement ? ": unknown procedure \"" + name + "\" is skipped"
                         : ": unknown function \"" + name + "\" prints as empty";
    host_.ScriptWarning(std::move(message));
}

// Evaluates the arguments once, then looks for the callee among script routines, indexed
// properties, Set and Get, dialogs, built-in functions, methods of report objects and registered
// functions, in that order.
Value ScriptRuntime::EvalCall(const Expr& e, bool statement) {
    Step();
    const BuiltinFunction* builtin = FindBuiltinFunction(e.name);
    // Format's values in brackets are its arguments after the format.
    const bool spreadLists = builtin && NamesEqual(builtin->name, "Format");
    std::vector<Value> args;
    args.reserve(e.args.size());
    for (const auto& a : e.args) {
        if (spreadLists && a->kind == ExprKind::Array)
            for (const auto& item : a->args) args.push_back(Eval(*item));
        else
            args.push_back(Eval(*a));
    }
    // A script routine wins over a built-in or registered function of the same name.
    if (const Routine* r = script_ ? script_->FindRoutine(e.name) : nullptr) return CallRoutine(*r, std::move(args));
    if (e.name.ends_with("[]")) {
        // Report.Variables['X'], DS.FieldByName-like indexed properties.
        Value v;
        const std::vector<std::string> path = HostPath(IndexedPath(e, args.at(0)));
        if (LookUp(path, v)) return v;
        // Report.Variables['X'] may also be the plain name X. If that fails too it is an error,
        // raised before the skip below could turn a mistyped variable into an empty value.
        if (NamesEqual(e.name, "Report.Variables[]") && host_.GetName({args[0].AsText()}, v)) return v;
        if (NamesEqual(e.name, "Report.Variables[]")) throw ScriptException("Unknown variable \"" + args[0].AsText() + "\"");
        if (SkipUnknownMember(path, "read as empty")) return Value();
        throw ScriptException("Unknown indexed property \"" + e.name + "\"");
    }
    if ((NamesEqual(e.name, "Set") && args.size() == 2) || (NamesEqual(e.name, "Get") && args.size() == 1)) {
        // Set('X', V) and Get('X'): the report variable X.
        const std::vector<std::string> path{"Report", "Variables", args[0].AsText()};
        Value v;
        if (args.size() == 2) {
            // Set leaves v null and returns it. With another number of arguments the name isn't
            // taken as Set or Get here and the search goes on.
            if (!Store(path, args[1])) throw ScriptException("Set: cannot set the variable \"" + args[0].AsText() + "\"");
        } else if (!LookUp(path, v) && !host_.GetName({args[0].AsText()}, v)) {
            throw ScriptException("Unknown variable \"" + args[0].AsText() + "\"");
        }
        return v;
    }
    if (NamesEqual(e.name, "ShowMessage") || NamesEqual(e.name, "MessageDlg")) {
        // Nobody sees a dialog here: the message goes to the report's warnings,
        // and a question is taken as answered yes (or OK).
        if (args.empty()) throw ScriptException(e.name + " needs a message");
        host_.ScriptWarning(e.name + ": " + args[0].AsText());
        if (NamesEqual(e.name, "ShowMessage")) return Value();
        // The third argument holds the buttons as bits. [mbYes, mbNo] is 3 and includes bit 1, so
        // the answer is 6 (mrYes); [mbOK] is 4 and gives 1 (mrOk), as does a call without buttons.
        return Value::Integer(args.size() > 2 && (args[2].AsInteger() & 1) ? 6 : 1);
    }
    if (builtin) {
        if (args.size() < builtin->minArguments || args.size() > builtin->maxArguments)
            throw ScriptException(e.name + " called with " + std::to_string(args.size()) + " arguments");
        Value result = builtin->call(args, host_.Now());
        // A set bit i in varArguments marks argument i as one the function changes in place; a
        // mask of 5 marks the first and third. The shift ends the loop once no marked argument is
        // left.
        for (std::size_t i = 0; i < args.size() && builtin->varArguments >> i; ++i) {
            if (!((builtin->varArguments >> i) & 1u)) continue;
            // The changed value goes back to the expression it came from, which must be something
            // assignable. For a member or an indexed property the object or index is evaluated
            // again.
            const Expr& target = *e.args[i];
            if (target.kind == ExprKind::Name) Assign(target.path, std::move(args[i]), 0);
            else if (target.kind == ExprKind::Member || (target.kind == ExprKind::Call && target.name.ends_with("[]"))) AssignTo(target, std::move(args[i]));
            else throw ScriptException(e.name + ": argument " + std::to_string(i + 1) + " must be a variable");
        }
        return result;
    }
    if (e.name.find('.') != std::string::npos) {
        // A method of a report object: Page1.FindObject('X'), Sender.Lines.Add(...).
        const std::vector<std::string> path = HostPath(SplitName(e.name));
        Value out;
        // The arguments have been evaluated by now, so a call skipped with a warning has still had
        // their effects.
        if (Invoke(path, args, out)) return out;
        if (SkipUnknownMember(path, "the call is skipped")) return Value();
    }
    std::string lower = Lower(e.name);
    auto it = registered_.find(lower);
    std::shared_ptr<const FunctionInfo> info = it != registered_.end() ? it->second : FindFunction(e.name);
    if (!info) {
        // A dotted name that no object answers stops the script, while an unknown plain name gives
        // a warning and an empty value, so a layout still prints without the function.
        if (e.name.find('.') != std::string::npos) throw ScriptException("Unknown function \"" + e.name + "\"");
        WarnUnknown(e.name, statement);
        return Value();
    }
    registered_[lower] = info;
    try {
        // Other exceptions from the function are turned into ScriptException with its name in
        // front, since Run adds the script line to that type alone.
        return info->call(args);
    } catch (const ScriptException&) {
        throw;
    } catch (const std::exception& ex) {
        throw ScriptException(e.name + ": " + ex.what());
    }
}

}  // namespace report
