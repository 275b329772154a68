#include <cmath>
#include <cstring>

#include "platform/report/Errors.h"
#include "platform/report/Layout.h"
#include "platform/report/Script.h"

namespace report {
namespace {

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return out;
}

std::string JoinPath(const std::vector<std::string>& path) {
    std::string out;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (i) out.push_back('.');
        out += path[i];
    }
    return out;
}

// UTF-8 aware positions for the string functions (layout texts are UTF-8).
std::size_t CodePointCount(std::string_view s) {
    std::size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

std::size_t ByteOffsetOfCodePoint(std::string_view s, std::size_t index) {
    std::size_t cp = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            if (cp == index) return i;
            ++cp;
        }
    }
    return s.size();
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

enum class Builtin {
    None, Date, Time, Now, Trunc, Round, Frac, Int, Abs, IntToStr, FloatToStr, StrToInt, StrToFloat, DateToStr,
    TimeToStr, DateTimeToStr, FormatFloat, FormatDateTime, Copy, Length, UpperCase, LowerCase, Trim, Pos, IIf,
    VarToStr, StrToDate, IsNull
};

Builtin FindBuiltin(std::string_view name) {
    static const std::pair<const char*, Builtin> kTable[] = {
        {"date", Builtin::Date}, {"time", Builtin::Time}, {"now", Builtin::Now}, {"trunc", Builtin::Trunc},
        {"round", Builtin::Round}, {"frac", Builtin::Frac}, {"int", Builtin::Int}, {"abs", Builtin::Abs},
        {"inttostr", Builtin::IntToStr}, {"floattostr", Builtin::FloatToStr}, {"strtoint", Builtin::StrToInt},
        {"strtofloat", Builtin::StrToFloat}, {"datetostr", Builtin::DateToStr}, {"timetostr", Builtin::TimeToStr},
        {"datetimetostr", Builtin::DateTimeToStr}, {"formatfloat", Builtin::FormatFloat},
        {"formatdatetime", Builtin::FormatDateTime}, {"copy", Builtin::Copy}, {"length", Builtin::Length},
        {"uppercase", Builtin::UpperCase}, {"lowercase", Builtin::LowerCase}, {"trim", Builtin::Trim},
        {"pos", Builtin::Pos}, {"iif", Builtin::IIf}, {"vartostr", Builtin::VarToStr},
        {"strtodate", Builtin::StrToDate}, {"isnull", Builtin::IsNull},
    };
    for (const auto& [n, b] : kTable)
        if (NamesEqual(n, name)) return b;
    return Builtin::None;
}

// FormatFloat patterns: "0.00", "#,##0.00", "0": decimals after '.', grouping when ',' appears.
std::string FormatFloatPattern(std::string_view pattern, double value) {
    std::size_t dot = pattern.find('.');
    int decimals = 0;
    if (dot != std::string_view::npos)
        for (std::size_t i = dot + 1; i < pattern.size() && (pattern[i] == '0' || pattern[i] == '#'); ++i) ++decimals;
    bool group = pattern.find(',') != std::string_view::npos;
    std::string format = "%." + std::to_string(decimals) + (group ? "n" : "f");
    std::string out;
    AppendFormatted(out, Value::Number(value), DisplayKind::Numeric, format);
    return out;
}

std::int64_t ToInteger(double d) {
    if (!std::isfinite(d) || std::fabs(d) >= 9.2e18) throw ScriptException("Number out of the integer range");
    return static_cast<std::int64_t>(d);
}

void NeedArgs(std::string_view name, const std::vector<Value>& args, std::size_t min, std::size_t max) {
    if (args.size() < min || args.size() > max)
        throw ScriptException(std::string(name) + " called with " + std::to_string(args.size()) + " arguments");
}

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
    if (!host_.SetName(HostPath(target), value))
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
        Builtin b = FindBuiltin(lower);
        if (b == Builtin::Date || b == Builtin::Time || b == Builtin::Now) {
            Expr call;
            call.kind = ExprKind::Call;
            call.name = lower;
            out = EvalCall(call);
            return true;
        }
    }
    if (host_.GetName(HostPath(path), out)) return true;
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
    Builtin b = FindBuiltin(e.name);
    switch (b) {
    case Builtin::None: break;
    case Builtin::Date: NeedArgs(e.name, args, 0, 0); return Value::Date(std::floor(host_.Now()));
    case Builtin::Time: NeedArgs(e.name, args, 0, 0); return Value::DateTime(host_.Now() - std::floor(host_.Now()));
    case Builtin::Now: NeedArgs(e.name, args, 0, 0); return Value::DateTime(host_.Now());
    case Builtin::Trunc: NeedArgs(e.name, args, 1, 1); return Value::Integer(ToInteger(std::trunc(args[0].AsNumber())));
    case Builtin::Round: NeedArgs(e.name, args, 1, 1); return Value::Integer(ToInteger(std::nearbyint(args[0].AsNumber())));
    case Builtin::Frac: NeedArgs(e.name, args, 1, 1); { double d = args[0].AsNumber(); return Value::Number(d - std::trunc(d)); }
    case Builtin::Int: NeedArgs(e.name, args, 1, 1); return Value::Number(std::trunc(args[0].AsNumber()));
    case Builtin::Abs:
        NeedArgs(e.name, args, 1, 1);
        if (args[0].kind() == Value::Kind::Integer) {
            std::uint64_t magnitude = static_cast<std::uint64_t>(args[0].AsInteger());
            if (args[0].AsInteger() < 0) magnitude = 0 - magnitude;
            return Value::Integer(static_cast<std::int64_t>(magnitude));
        }
        return Value::Number(std::fabs(args[0].AsNumber()));
    case Builtin::IntToStr: NeedArgs(e.name, args, 1, 1); return Value::Text(Value::Integer(args[0].AsInteger()).AsText());
    case Builtin::FloatToStr: NeedArgs(e.name, args, 1, 1); return Value::Text(Value::Number(args[0].AsNumber()).AsText());
    case Builtin::VarToStr: NeedArgs(e.name, args, 1, 1); return Value::Text(args[0].AsText());
    case Builtin::StrToInt:
    case Builtin::StrToFloat: {
        NeedArgs(e.name, args, 1, 1);
        Value parsed = ParseTypedText(args[0].AsText());
        if (!parsed.IsNumeric()) {
            std::string t = args[0].AsText();
            for (char& c : t)
                if (c == ',') c = '.';
            parsed = ParseTypedText(t);
        }
        if (!parsed.IsNumeric()) throw ScriptException("\"" + args[0].AsText() + "\" is not a valid number");
        return b == Builtin::StrToInt ? Value::Integer(parsed.AsInteger()) : Value::Number(parsed.AsNumber());
    }
    case Builtin::StrToDate: {
        NeedArgs(e.name, args, 1, 1);
        double serial;
        bool hasTime;
        if (!ParseDateText(args[0].AsText(), serial, hasTime)) throw ScriptException("\"" + args[0].AsText() + "\" is not a valid date");
        return hasTime ? Value::DateTime(serial) : Value::Date(serial);
    }
    case Builtin::DateToStr: NeedArgs(e.name, args, 1, 1); return Value::Text(FormatDateTime("dd/mm/yyyy", args[0].AsNumber()));
    case Builtin::TimeToStr: NeedArgs(e.name, args, 1, 1); return Value::Text(FormatDateTime("hh:nn:ss", args[0].AsNumber()));
    case Builtin::DateTimeToStr: NeedArgs(e.name, args, 1, 1); return Value::Text(Value::DateTime(args[0].AsNumber()).AsText());
    case Builtin::FormatFloat: NeedArgs(e.name, args, 2, 2); return Value::Text(FormatFloatPattern(args[0].AsText(), args[1].AsNumber()));
    case Builtin::FormatDateTime: NeedArgs(e.name, args, 2, 2); return Value::Text(FormatDateTime(args[0].AsText(), args[1].AsNumber()));
    case Builtin::Copy: {
        NeedArgs(e.name, args, 2, 3);
        std::string s = args[0].AsText();
        std::int64_t index = args[1].AsInteger();
        std::int64_t count = args.size() > 2 ? args[2].AsInteger() : INT32_MAX;
        std::int64_t length = static_cast<std::int64_t>(CodePointCount(s));
        if (index < 1) index = 1;
        if (count <= 0 || index > length) return Value::Text({});
        count = std::min(count, length);
        std::size_t from = ByteOffsetOfCodePoint(s, static_cast<std::size_t>(index - 1));
        std::size_t total = CodePointCount(s);
        std::size_t lastCp = static_cast<std::size_t>(std::min<std::int64_t>(index - 1 + count, static_cast<std::int64_t>(total)));
        std::size_t to = ByteOffsetOfCodePoint(s, lastCp);
        return Value::Text(from < to ? s.substr(from, to - from) : std::string());
    }
    case Builtin::Length: NeedArgs(e.name, args, 1, 1); return Value::Integer(static_cast<std::int64_t>(CodePointCount(args[0].AsText())));
    case Builtin::UpperCase:
    case Builtin::LowerCase: {
        NeedArgs(e.name, args, 1, 1);
        std::string s = args[0].AsText();
        for (char& c : s) {
            if (b == Builtin::UpperCase && c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
            if (b == Builtin::LowerCase && c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        }
        return Value::Text(std::move(s));
    }
    case Builtin::Trim: {
        NeedArgs(e.name, args, 1, 1);
        std::string s = args[0].AsText();
        std::size_t a = s.find_first_not_of(" \t\r\n");
        if (a == std::string::npos) return Value::Text({});
        std::size_t z = s.find_last_not_of(" \t\r\n");
        return Value::Text(s.substr(a, z - a + 1));
    }
    case Builtin::Pos: {
        NeedArgs(e.name, args, 2, 2);
        std::string needle = args[0].AsText(), hay = args[1].AsText();
        std::size_t at = needle.empty() ? std::string::npos : hay.find(needle);
        return Value::Integer(at == std::string::npos ? 0 : static_cast<std::int64_t>(CodePointCount(std::string_view(hay).substr(0, at)) + 1));
    }
    case Builtin::IIf: NeedArgs(e.name, args, 3, 3); return args[0].AsBool() ? args[1] : args[2];
    case Builtin::IsNull: NeedArgs(e.name, args, 1, 1); return Value::Bool(args[0].IsNull());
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
