#include <cmath>
#include <cstring>

#include "platform/base/Text.h"
#include "platform/report/Errors.h"
#include "platform/report/Layout.h"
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

int Compare(const Value& a, const Value& b) {
    if (a.IsText() || b.IsText()) {
        if (a.IsText() && b.IsText()) return a.TextRef().compare(b.TextRef()) < 0 ? -1 : (a.TextRef() == b.TextRef() ? 0 : 1);
        std::string x = a.AsText(), y = b.AsText();
        return x < y ? -1 : (x == y ? 0 : 1);
    }
    if (a.IsNull() && b.IsNull()) return 0;
    double x = a.AsNumber(), y = b.AsNumber();
    return x < y ? -1 : (x > y ? 1 : 0);
}

struct Constant {
    const char* name;
    std::int64_t value;
};
// Colour constants as scripts name them (0x00BBGGRR).
constexpr Constant kColours[] = {
    {"clblack", 0x000000},  {"clwhite", 0xFFFFFF}, {"clred", 0x0000FF},    {"clgreen", 0x008000},
    {"clblue", 0xFF0000},   {"clyellow", 0x00FFFF}, {"clgray", 0x808080},  {"clgrey", 0x808080},
    {"clsilver", 0xC0C0C0}, {"clmaroon", 0x000080}, {"clnavy", 0x800000},  {"clolive", 0x008080},
    {"clpurple", 0x800080}, {"clteal", 0x808000},  {"cllime", 0x00FF00},   {"clfuchsia", 0xFF00FF},
    {"claqua", 0xFFFF00},   {"clnone", 0x1FFFFFFF},
};

}  // namespace

ScriptRuntime::ScriptRuntime(std::shared_ptr<const Script> script, ScriptHost& host)
    : script_(std::move(script)), host_(host) {
    if (script_)
        for (const std::string& g : script_->Globals()) globals_[Lower(g)] = Value();
}

void ScriptRuntime::StartRun() {
    if (depth_ == 0) steps_ = 0;
}

void ScriptRuntime::Step() {
    if (++steps_ > kScriptStepBudget)
        throw ScriptException("Script stopped after " + std::to_string(kScriptStepBudget) +
                              " steps: an endless loop?");
}

void ScriptRuntime::RunMain() {
    if (!script_) return;
    StartRun();
    Run(script_->Main());
}

bool ScriptRuntime::HasRoutine(std::string_view name) const { return script_ && script_->FindRoutine(name); }

void ScriptRuntime::CallEvent(std::string_view routineName, std::string_view senderName) {
    const Routine* routine = script_ ? script_->FindRoutine(routineName) : nullptr;
    if (!routine) throw ScriptException("Event handler \"" + std::string(routineName) + "\" is not in the script");
    StartRun();
    std::vector<Value> args;
    if (!routine->params.empty()) args.push_back(Value::Text(std::string(senderName)));
    args.resize(routine->params.size());
    CallRoutine(*routine, std::move(args));
}

Value ScriptRuntime::Evaluate(const Expr& expr) {
    StartRun();
    // Host names may evaluate further expressions (a variable defined by an
    // expression): nesting counts against the same depth and step budget.
    if (depth_ >= kScriptMaxDepth) throw ScriptException("Expressions nested too deeply (a variable that refers to itself?)");
    ++depth_;
    struct Leave {
        int& depth;
        ~Leave() { --depth; }
    } leave{depth_};
    return Eval(expr);
}

void ScriptRuntime::AppendEvaluated(const Expr& expr, std::string& out) {
    if (expr.kind == ExprKind::Field) {
        host_.AppendField(expr, out);
        return;
    }
    Evaluate(expr).AppendText(out);
}

Value ScriptRuntime::CallRoutine(const Routine& routine, std::vector<Value> args) {
    if (depth_ >= kScriptMaxDepth) throw ScriptException("Script calls nested too deeply in \"" + routine.name + "\"");
    if (args.size() != routine.params.size())
        throw ScriptException("\"" + routine.name + "\" called with " + std::to_string(args.size()) + " arguments; it takes " +
                              std::to_string(routine.params.size()));
    Step();
    Frame frame;
    for (std::size_t i = 0; i < routine.params.size(); ++i) frame.vars[Lower(routine.params[i])] = std::move(args[i]);
    for (const std::string& l : routine.locals) frame.vars[Lower(l)] = Value();
    if (routine.isFunction) frame.vars["result"] = Value();
    frames_.push_back(std::move(frame));
    ++depth_;
    struct Unwind {
        ScriptRuntime& rt;
        ~Unwind() {
            --rt.depth_;
            rt.frames_.pop_back();
        }
    } unwind{*this};
    Run(routine.body);
    return routine.isFunction ? frames_.back().vars["result"] : Value();
}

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
            const std::size_t depth = withScopes_.size();
            for (const auto& scope : s.scopes) withScopes_.push_back(&scope);
            struct Leave {
                std::vector<const std::vector<std::string>*>& scopes;
                std::size_t depth;
                ~Leave() { scopes.resize(depth); }
            } leave{withScopes_, depth};
            return Run(s.body);
        }
        case StmtKind::Assign: Assign(s.target, Eval(*s.expr), s.line); return Flow::Normal;
        case StmtKind::Call:
            if (s.expr->kind == ExprKind::Name) {
                Value ignored;
                if (!ResolveName(*s.expr, ignored))
                    throw ScriptException("Unknown identifier \"" + JoinPath(s.expr->path) + "\"");
            } else {
                Eval(*s.expr);
            }
            return Flow::Normal;
        case StmtKind::If:
            if (Eval(*s.expr).AsBool()) return Run(s.body);
            return Run(s.elseBody);
        case StmtKind::While:
            while (Eval(*s.expr).AsBool()) {
                Step();
                Flow f = Run(s.body);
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
std::vector<std::string> ScriptRuntime::HostPath(const std::vector<std::string>& path) {
    if (path.size() > 1 && !frames_.empty()) {
        auto it = frames_.back().vars.find(Lower(path[0]));
        if (it != frames_.back().vars.end() && it->second.IsText()) {
            std::vector<std::string> replaced = path;
            replaced[0] = it->second.TextRef();
            return replaced;
        }
    }
    return path;
}

void ScriptRuntime::Assign(const std::vector<std::string>& target, Value value, int) {
    if (target.size() == 1) {
        if (Value* v = FindVariable(Lower(target[0]))) {
            *v = std::move(value);
            return;
        }
    }
    if (host_.SetName(HostPath(target), value)) return;
    for (auto scope = withScopes_.rbegin(); scope != withScopes_.rend(); ++scope)
        if (host_.SetName(HostPath(InScope(**scope, target)), value)) return;
    throw ScriptException("Cannot assign to unknown name \"" + JoinPath(target) + "\"");
}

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
        for (const Constant& c : kColours)
            if (lower == c.name) {
                out = Value::Integer(c.value);
                return true;
            }
        if (const Routine* r = script_ ? script_->FindRoutine(lower) : nullptr; r && r->params.empty()) {
            out = CallRoutine(*r, {});
            return true;
        }
        // Functions without arguments are called without parentheses too (Date, Now).
        if (const BuiltinFunction* builtin = FindBuiltinFunction(lower); builtin && builtin->maxArguments == 0) {
            Expr call;
            call.kind = ExprKind::Call;
            call.name = lower;
            out = EvalCall(call);
            return true;
        }
    }
    if (host_.GetName(HostPath(path), out)) return true;
    for (auto scope = withScopes_.rbegin(); scope != withScopes_.rend(); ++scope)
        if (host_.GetName(HostPath(InScope(**scope, path)), out)) return true;
    if (path.size() == 1) {
        auto fn = registered_.find(Lower(path[0]));
        std::shared_ptr<const FunctionInfo> info = fn != registered_.end() ? fn->second : FindFunction(path[0]);
        if (info) {
            registered_[Lower(path[0])] = info;
            out = info->call({});
            return true;
        }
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
    case ExprKind::Unary: {
        Value v = Eval(*e.args[0]);
        if (e.op == Op::Not) {
            if (v.kind() == Value::Kind::Integer) return Value::Integer(~v.AsInteger());
            return Value::Bool(!v.AsBool());
        }
        if (v.kind() == Value::Kind::Integer) return Value::Integer(static_cast<std::int64_t>(0 - static_cast<std::uint64_t>(v.AsInteger())));
        return Value::Number(-v.AsNumber());
    }
    case ExprKind::Binary: break;
    }
    if (e.op == Op::And || e.op == Op::Or) {
        Value a = Eval(*e.args[0]);
        if (a.kind() == Value::Kind::Integer) {
            Value b = Eval(*e.args[1]);
            if (b.kind() == Value::Kind::Integer)
                return Value::Integer(e.op == Op::And ? (a.AsInteger() & b.AsInteger()) : (a.AsInteger() | b.AsInteger()));
            return Value::Bool(e.op == Op::And ? (a.AsBool() && b.AsBool()) : (a.AsBool() || b.AsBool()));
        }
        if (e.op == Op::And && !a.AsBool()) return Value::Bool(false);
        if (e.op == Op::Or && a.AsBool()) return Value::Bool(true);
        return Value::Bool(Eval(*e.args[1]).AsBool());
    }
    Value a = Eval(*e.args[0]);
    Value b = Eval(*e.args[1]);
    bool ints = a.kind() == Value::Kind::Integer && b.kind() == Value::Kind::Integer;
    switch (e.op) {
    case Op::Add:
        if (a.IsText() || b.IsText()) {
            std::string s = a.AsText();
            b.AppendText(s);
            return Value::Text(std::move(s));
        }
        if (ints) return Value::Integer(static_cast<std::int64_t>(static_cast<std::uint64_t>(a.AsInteger()) + static_cast<std::uint64_t>(b.AsInteger())));
        if (a.IsDateLike()) return Value::DateTime(a.AsNumber() + b.AsNumber());
        return Value::Number(a.AsNumber() + b.AsNumber());
    case Op::Sub:
        if (ints) return Value::Integer(static_cast<std::int64_t>(static_cast<std::uint64_t>(a.AsInteger()) - static_cast<std::uint64_t>(b.AsInteger())));
        if (a.IsDateLike() && !b.IsDateLike()) return Value::DateTime(a.AsNumber() - b.AsNumber());
        return Value::Number(a.AsNumber() - b.AsNumber());
    case Op::Mul:
        if (ints) return Value::Integer(static_cast<std::int64_t>(static_cast<std::uint64_t>(a.AsInteger()) * static_cast<std::uint64_t>(b.AsInteger())));
        return Value::Number(a.AsNumber() * b.AsNumber());
    case Op::Div:
        if (b.AsNumber() == 0) throw ScriptException("Division by zero");
        return Value::Number(a.AsNumber() / b.AsNumber());
    case Op::IntDiv:
    case Op::Mod: {
        std::int64_t x = a.AsInteger(), y = b.AsInteger();
        if (y == 0) throw ScriptException("Division by zero");
        if (y == -1) return Value::Integer(e.op == Op::Mod ? 0 : static_cast<std::int64_t>(0 - static_cast<std::uint64_t>(x)));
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

Value ScriptRuntime::EvalCall(const Expr& e) {
    Step();
    std::vector<Value> args;
    args.reserve(e.args.size());
    for (const auto& a : e.args) args.push_back(Eval(*a));
    if (const Routine* r = script_ ? script_->FindRoutine(e.name) : nullptr) return CallRoutine(*r, std::move(args));
    if (NamesEqual(e.name, "Report.Variables[]")) {
        Value v;
        if (!host_.GetName({args.at(0).AsText()}, v)) throw ScriptException("Unknown variable \"" + args[0].AsText() + "\"");
        return v;
    }
    if (const BuiltinFunction* builtin = FindBuiltinFunction(e.name)) {
        if (args.size() < builtin->minArguments || args.size() > builtin->maxArguments)
            throw ScriptException(e.name + " called with " + std::to_string(args.size()) + " arguments");
        return builtin->call(args, host_.Now());
    }
    std::string lower = Lower(e.name);
    auto it = registered_.find(lower);
    std::shared_ptr<const FunctionInfo> info = it != registered_.end() ? it->second : FindFunction(e.name);
    if (!info) throw ScriptException("Unknown function \"" + e.name + "\"");
    registered_[lower] = info;
    try {
        return info->call(args);
    } catch (const ScriptException&) {
        throw;
    } catch (const std::exception& ex) {
        throw ScriptException(e.name + ": " + ex.what());
    }
}

}  // namespace report
