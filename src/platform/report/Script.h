#pragma once
// Expressions (inside [ ] in memo texts) and report scripts in the Pascal
// dialect the layouts use: procedures bound to band and view events,
// assignments to object properties, if/while/for/repeat, comparisons and
// arithmetic, <page#>, <Dataset."FIELD">, built-in and registered functions.
// The interpreter reaches nothing outside the report: every name is resolved
// by the ScriptHost, and every run has a step budget.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/report/Functions.h"
#include "platform/report/Value.h"

namespace report {

// Member: a property or method of the object an expression gives
// (Page1.FindObject('X').Visible); Array: a list in brackets, [fsBold, fsItalic].
enum class ExprKind : std::uint8_t { Literal, Field, Name, PageNumber, TotalPages, LineNumber, Call, Aggregate, Unary, Binary, Member, Array };
// In: membership of a list ([1, 3..5, 'x']) or of a set of flags; Range: a..b inside a list.
enum class Op : std::uint8_t { Add, Sub, Mul, Div, IntDiv, Mod, Eq, Ne, Lt, Gt, Le, Ge, And, Or, Xor, Not, Neg, In, Range };

struct Expr {
    ExprKind kind = ExprKind::Literal;
    Op op = Op::Add;
    Value literal;
    std::string dataSet, field;          // Field
    std::vector<std::string> path;       // Name: Object.Property.Sub; Member: the members
    std::string name;                    // Call / Aggregate: function name (upper case for aggregates)
    std::vector<std::unique_ptr<Expr>> args;   // Member: the object, then the method's arguments
    bool methodCall = false;             // Member: a method called with parentheses
    std::size_t position = 0;            // offset in the parsed text
    // Filled by the host on first use, so lookups by name happen once.
    mutable const void* boundDataSet = nullptr;
    mutable int boundIndex = -1;
    mutable int slot = -1;
};
using ExprPtr = std::unique_ptr<Expr>;

// Parses one expression; throws ScriptException naming the position.
ExprPtr ParseExpression(std::string_view text);

// True when the expression (or a part of it) satisfies `test`.
bool AnyExpr(const Expr& expr, bool (*test)(const Expr&));

// A memo text split into literal pieces and [expressions].
struct TextSegment {
    std::string literal;
    ExprPtr expr;            // null for a literal piece
    // A format written after the expression ("[V #n%2.2f]", "#d", "#b"):
    // it takes the place of the view's display format for this value.
    DisplayKind formatKind = DisplayKind::Text;
    std::string format;
};
// Throws ScriptException (with the offending expression) on a bad expression.
std::vector<TextSegment> ParseTemplate(std::string_view text);

enum class StmtKind : std::uint8_t { Assign, Call, If, While, Repeat, For, Block, With, Exit, Break, Continue, Empty, Case };
struct Stmt {
    StmtKind kind = StmtKind::Empty;
    std::vector<std::string> target;     // Assign: the assigned name path; For: the loop variable
    ExprPtr targetExpr;                  // Assign: a member or an indexed property instead of `target`
    ExprPtr expr, expr2;                 // value / condition / call; For: from and to
    bool downTo = false;
    std::vector<std::unique_ptr<Stmt>> body, elseBody;
    std::vector<std::vector<std::string>> scopes;  // With: the objects, outermost first
    // Case: each branch's labels (values, or a..b ranges as Range) and its statement.
    struct Branch {
        std::vector<std::unique_ptr<Expr>> labels;
        std::unique_ptr<Stmt> statement;
    };
    std::vector<Branch> branches;
    int line = 0;
};
using StmtPtr = std::unique_ptr<Stmt>;

struct Routine {
    std::string name;
    std::vector<std::string> params;
    std::vector<std::string> locals;
    bool isFunction = false;
    std::vector<StmtPtr> body;
};

class Script {
public:
    // Parses a whole script; throws ScriptException with line and column.
    static std::shared_ptr<const Script> Parse(std::string_view text);
    const Routine* FindRoutine(std::string_view name) const;
    const std::vector<std::string>& Globals() const { return globals_; }
    const std::vector<StmtPtr>& Main() const { return main_; }

private:
    friend class ScriptParser;
    std::vector<std::string> globals_;
    std::vector<Routine> routines_;
    std::vector<StmtPtr> main_;
};

// Everything names and fields mean comes from the host (the band engine).
class ScriptHost {
public:
    virtual ~ScriptHost() = default;
    // A dataset field; throws ScriptException for an unknown dataset/field.
    virtual Value FieldValue(const Expr& field) = 0;
    // Appends a field's printed form without copying the value.
    virtual void AppendField(const Expr& field, std::string& out) { FieldValue(field).AppendText(out); }
    // Report variables and object properties; false when the name is unknown.
    virtual bool GetName(const std::vector<std::string>& path, Value& out) = 0;
    virtual bool SetName(const std::vector<std::string>& path, const Value& value) = 0;
    virtual int PageNumber() = 0;
    virtual int TotalPages() = 0;
    virtual int LineNumber() = 0;
    virtual Value Aggregate(const Expr& call) = 0;
    virtual double Now() = 0;
    // A method of a report object: `path` is the object and the method
    // (Page1.FindObject, Engine.ShowBand); false when the host has none such.
    // Objects pass as their names (Text), as Sender does.
    virtual bool CallMethod(const std::vector<std::string>& /*path*/, std::span<const Value> /*arguments*/, Value& /*out*/) {
        return false;
    }
    // True for the name of an object of the report: a member of it the host
    // does not know is skipped with a warning instead of stopping the report.
    virtual bool IsObject(std::string_view /*name*/) { return false; }
    // ShowMessage and members skipped: the report's warnings.
    virtual void ScriptWarning(std::string /*message*/) {}
};

// The most statements and calls one run (an event, an expression) may take.
inline constexpr std::int64_t kScriptStepBudget = 2'000'000;
inline constexpr int kScriptMaxDepth = 200;

class ScriptRuntime {
public:
    ScriptRuntime(std::shared_ptr<const Script> script, ScriptHost& host);
    // Runs the script's main block (global initialisation).
    void RunMain();
    bool HasRoutine(std::string_view name) const;
    // Runs an event handler with Sender naming the object; throws ScriptException.
    void CallEvent(std::string_view routine, std::string_view senderName);
    Value Evaluate(const Expr& expr);
    // Appends the printed form of an expression (fields are not copied).
    void AppendEvaluated(const Expr& expr, std::string& out);

    // While it lives, warnings name `objectName` (a view whose text is
    // printed; CallEvent names its sender itself). The name must outlive it.
    class Within {
    public:
        Within(ScriptRuntime& runtime, std::string_view objectName)
            : runtime_(runtime), saved_(std::exchange(runtime.where_, objectName)) {}
        ~Within() { runtime_.where_ = saved_; }
        Within(const Within&) = delete;
        Within& operator=(const Within&) = delete;

    private:
        ScriptRuntime& runtime_;
        std::string_view saved_;
    };

private:
    struct Frame {
        std::unordered_map<std::string, Value> vars;   // lower-case names
    };
    // Objects of the enclosing "with" statements, innermost last: names the
    // script and the host do not know are looked up as their properties.
    std::vector<const std::vector<std::string>*> withScopes_;
    std::vector<std::string> InScope(const std::vector<std::string>& scope, const std::vector<std::string>& path);
    enum class Flow { Normal, Exit, Break, Continue };
    Flow Run(const std::vector<StmtPtr>& statements);
    Flow Run(const Stmt& stmt);
    Value Eval(const Expr& expr);
    // A call the engine cannot make (a function the application that stored
    // the layout registered) is a warning naming it and the object, and
    // gives an empty value; `statement`: called as a procedure.
    Value EvalCall(const Expr& expr, bool statement = false);
    void WarnUnknown(const std::string& name, bool statement);
    Value CallRoutine(const Routine& routine, std::vector<Value> args);
    Value* FindVariable(const std::string& lowerName);
    bool ResolveName(const Expr& expr, Value& out);
    void Assign(const std::vector<std::string>& target, Value value, int line);
    void AssignTo(const Expr& target, Value value);
    // Object paths: the host's names, then object references met on the way
    // (Band.DataSet.RecordCount); a member of a known object the host lacks
    // is a warning.
    bool LookUp(const std::vector<std::string>& path, Value& out);
    bool Store(const std::vector<std::string>& path, const Value& value);
    bool Invoke(const std::vector<std::string>& path, std::span<const Value> arguments, Value& out);
    bool ThroughObject(const std::vector<std::string>& path, std::vector<std::string>& rewritten);
    bool SkipUnknownMember(const std::vector<std::string>& path, const char* what);
    Value EvalMember(const Expr& e);
    // The value equals the label, or lies in its range a..b.
    bool Matches(const Value& value, const Expr& label);
    std::vector<std::string> IndexedPath(const Expr& call, const Value& index) const;
    std::vector<std::string> HostPath(const std::vector<std::string>& path);
    void Step();
    void StartRun();

    std::shared_ptr<const Script> script_;
    ScriptHost& host_;
    std::unordered_map<std::string, Value> globals_;
    std::vector<Frame> frames_;
    std::int64_t steps_ = 0;
    int depth_ = 0;
    std::unordered_map<std::string, std::shared_ptr<const FunctionInfo>> registered_;
    std::string_view where_;  // the object warnings name
};

}  // namespace report
