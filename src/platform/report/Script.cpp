/*
 * Turns report scripts, single expressions and texts with bracketed expressions into trees of Stmt
 * and Expr nodes; nothing is evaluated here. Lexer cuts the source into tokens with one token of
 * lookahead, and ScriptParser descends recursively over it, one method per precedence level.
 * ParseTemplate splits a text and hands each bracketed part to ParseExpression, while
 * Script::Parse reads a whole script. The parser sometimes reads raw characters itself and then
 * moves the lexer with Reset, so the two share one source position. Errors leave as
 * ScriptException, and no partial tree is returned.
 */
#include "platform/report/Script.h"

#include <cctype>
#include <cmath>
#include <cstring>

#include "platform/base/Text.h"
#include "platform/report/Errors.h"
#include "platform/report/Layout.h"

namespace report {

// ---- lexer ---------------------------------------------------------------

namespace {

// Keywords have no kind of their own: they arrive as Ident and are told apart by IsKeyword, so a
// word can be a keyword in one place and a name in another.
enum class Tok : std::uint8_t { End, Ident, Number, String, QuotedName, Symbol };

struct Token {
    Tok type = Tok::End;
    std::string text;        // identifier / symbol / string contents
    double number = 0;
    // Set for a number written without fraction or exponent, and cleared again above 9e18.
    // ParsePrimary uses it to choose between Value::Integer and Value::Number.
    bool integral = false;
    // Byte offset in the lexer's text. Error positions, statement lines and the hand-read
    // constructs are worked out from it.
    std::size_t start = 0;
};


using corvexa::Upper;

// Bytes from 0x80 up count as letters, so a UTF-8 name with accented characters stays one
// identifier. The casts matter because the <cctype> functions are undefined for negative char
// values.
bool IsIdentStart(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || static_cast<unsigned char>(c) >= 0x80;
}
bool IsIdentChar(char c) { return IsIdentStart(c) || std::isdigit(static_cast<unsigned char>(c)); }

// Holds a view, not a copy, so the source text must outlive the lexer and the parser that owns it.
class Lexer {
public:
    explicit Lexer(std::string_view text) : text_(text) {}

    // Returns a reference to the single lookahead slot. After the next Take and Peek the same
    // reference shows a different token, so callers must finish with it, or copy what they need,
    // before they take.
    const Token& Peek() {
        if (!peeked_) {
            current_ = Scan();
            peeked_ = true;
        }
        return current_;
    }
    // Moves the token out, so the slot is stale until the next Peek scans again. Called without a
    // Peek before it, it scans first.
    Token Take() {
        Peek();
        peeked_ = false;
        return std::move(current_);
    }
    // Continues scanning at `offset` (after a construct read by hand).
    void Reset(std::size_t offset) {
        pos_ = offset;
        // A token that was already peeked lies at the old position; if it were kept, the next Take
        // would return it instead of scanning from `offset`.
        peeked_ = false;
    }
    std::string_view Text() const { return text_; }

    // Line and column are counted from 1 by walking the text, a cost paid just on failure. Columns
    // count bytes, so a two-byte UTF-8 letter moves the column by 2. Being noreturn lets Scan and
    // ParsePrimary end in a call to it without a return value.
    [[noreturn]] void Fail(std::size_t offset, const std::string& message) const {
        int line = 1, column = 1;
        for (std::size_t i = 0; i < offset && i < text_.size(); ++i) {
            if (text_[i] == '\n') { ++line; column = 1; }
            else ++column;
        }
        throw ScriptException(message + " at line " + std::to_string(line) + ", column " + std::to_string(column));
    }

private:
    // Loops because blanks and comments can alternate; it stops at the first character that starts
    // neither. Comments in braces or (* *) end at the first closing mark, so they do not nest.
    void SkipBlanksAndComments() {
        for (;;) {
            while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
            if (text_.substr(pos_, 2) == "//") {
                while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
            } else if (pos_ < text_.size() && text_[pos_] == '{') {
                std::size_t end = text_.find('}', pos_);
                if (end == std::string_view::npos) Fail(pos_, "Unterminated comment");
                pos_ = end + 1;
            } else if (text_.substr(pos_, 2) == "(*") {
                std::size_t end = text_.find("*)", pos_ + 2);
                if (end == std::string_view::npos) Fail(pos_, "Unterminated comment");
                pos_ = end + 2;
            } else {
                return;
            }
        }
    }

    // Reads one token at pos_ and leaves pos_ just behind it. At the end of the text it returns
    // the default token, whose type is End, and does so again on further calls, so the parser can
    // test for the end repeatedly.
    Token Scan() {
        SkipBlanksAndComments();
        Token t;
        t.start = pos_;
        if (pos_ >= text_.size()) return t;
        char c = text_[pos_];
        if (IsIdentStart(c)) {
            std::size_t s = pos_;
            while (pos_ < text_.size() && IsIdentChar(text_[pos_])) ++pos_;
            // One trailing '#' belongs to the name, which makes PAGE#, TOTALPAGES# and LINE#
            // single tokens. Without this the '#' would start a character code and fail for lack
            // of digits.
            if (pos_ < text_.size() && text_[pos_] == '#') ++pos_;
            t.type = Tok::Ident;
            t.text.assign(text_.substr(s, pos_ - s));
            return t;
        }
        // '$' starts a hexadecimal number only when a hex digit follows: $1F gives 1 * 16 + 15 =
        // 31. A lone '$' falls through to the error at the end.
        if (std::isdigit(static_cast<unsigned char>(c)) || (c == '$' && pos_ + 1 < text_.size() && std::isxdigit(static_cast<unsigned char>(text_[pos_ + 1])))) {
            t.type = Tok::Number;
            if (c == '$') {
                ++pos_;
                std::int64_t v = 0;
                while (pos_ < text_.size() && std::isxdigit(static_cast<unsigned char>(text_[pos_]))) {
                    char h = text_[pos_++];
                    int d = corvexa::HexDigitValue(h);
                    // The guard is tested before multiplying, so v * 16 + d stays inside a signed
                    // 64-bit integer.
                    if (v < (INT64_MAX >> 4)) v = v * 16 + d;
                }
                t.number = static_cast<double>(v);
                t.integral = true;
                return t;
            }
            std::size_t s = pos_;
            while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_]))) ++pos_;
            t.integral = true;
            // The dot belongs to the number only when a digit follows. In 3..5 the scan stops
            // after 3, leaving ".." to be read as the range symbol; 3.5 takes the fraction and is
            // no longer integral.
            if (pos_ + 1 < text_.size() && text_[pos_] == '.' && std::isdigit(static_cast<unsigned char>(text_[pos_ + 1]))) {
                t.integral = false;
                ++pos_;
                while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_]))) ++pos_;
            }
            if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
                // Remembers where the 'e' stands. If no digit follows it, or its sign, the scan
                // goes back there, so 2em reads as the number 2 followed by the name em.
                std::size_t save = pos_++;
                if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
                if (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_]))) {
                    t.integral = false;
                    while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_]))) ++pos_;
                } else {
                    pos_ = save;
                }
            }
            // strtod needs a terminating zero, which a string_view does not promise, hence the
            // temporary string.
            t.number = std::strtod(std::string(text_.substr(s, pos_ - s)).c_str(), nullptr);
            // ParsePrimary casts integral numbers to int64, and a double beyond that range would
            // make the cast undefined. The limit 9e18 lies a little below the largest value, about
            // 9.22e18; larger numbers stay floating point.
            if (t.integral && t.number > 9e18) t.integral = false;
            return t;
        }
        if (c == '\'' || c == '#') {
            // 'it''s' and #13#10 character codes join into one string.
            t.type = Tok::String;
            // Each round reads one quoted piece or one character code and appends it to the same
            // token. 'A'#13'B' therefore gives a three-character string: A, carriage return, B.
            while (pos_ < text_.size() && (text_[pos_] == '\'' || text_[pos_] == '#')) {
                if (text_[pos_] == '#') {
                    ++pos_;
                    long code = 0;
                    std::size_t digits = 0;
                    while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_])) && digits < 7) {
                        code = code * 10 + (text_[pos_++] - '0');
                        ++digits;
                    }
                    if (digits == 0) Fail(pos_, "Character code expected");
                    // A code beyond Unicode reads as "?".
                    corvexa::AppendUtf8(t.text, code <= 0x10FFFF ? static_cast<char32_t>(code) : U'?');
                    continue;
                }
                ++pos_;
                for (;;) {
                    if (pos_ >= text_.size()) Fail(t.start, "Unterminated string");
                    char ch = text_[pos_++];
                    if (ch == '\'') {
                        // A doubled quote is one quote character of the contents; a single one
                        // ends this piece. The bounds check covers a string whose closing quote is
                        // the last character of the text.
                        if (pos_ < text_.size() && text_[pos_] == '\'') { t.text.push_back('\''); ++pos_; continue; }
                        break;
                    }
                    t.text.push_back(ch);
                }
            }
            return t;
        }
        // The contents are taken as they stand up to the next double quote, with no escapes, so a
        // field name may hold blanks, dots or '>' but not a double quote.
        if (c == '"') {
            std::size_t end = text_.find('"', pos_ + 1);
            if (end == std::string_view::npos) Fail(pos_, "Unterminated quoted name");
            t.type = Tok::QuotedName;
            t.text.assign(text_.substr(pos_ + 1, end - pos_ - 1));
            pos_ = end + 1;
            return t;
        }
        // Two-character symbols are tried before single ones; otherwise := would split into ":"
        // and "=", and the parser would not see an assignment.
        static const char* kTwo[] = {":=", "<=", ">=", "<>", ".."};
        for (const char* two : kTwo) {
            if (text_.substr(pos_, 2) == two) {
                t.type = Tok::Symbol;
                t.text = two;
                pos_ += 2;
                return t;
            }
        }
        if (std::strchr("()[],;:.+-*/=<>^@", c)) {
            t.type = Tok::Symbol;
            t.text.assign(1, c);
            ++pos_;
            return t;
        }
        Fail(pos_, std::string("Unexpected character '") + c + "'");
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    Token current_;
    bool peeked_ = false;
};

bool IsKeyword(const Token& t, const char* word) { return t.type == Tok::Ident && NamesEqual(t.text, word); }
bool IsSymbol(const Token& t, const char* sym) { return t.type == Tok::Symbol && t.text == sym; }

// Words missing here, such as with, in, as, exit, break and continue, are still accepted by
// ExpectIdent as names. ParseStatement tests for the statement words among them before it tries a
// name.
const char* const kReserved[] = {"begin", "end", "if", "then", "else", "while", "do", "repeat", "until", "for",
                                 "to", "downto", "and", "or", "not", "xor", "div", "mod", "var", "procedure",
                                 "function", "const", "of", "case", "uses", "program"};

// Loops over declared names depend on this test to stop: in "var A: Integer; begin" the word begin
// would otherwise be read as the next variable.
bool IsReserved(const Token& t) {
    if (t.type != Tok::Ident) return false;
    for (const char* w : kReserved)
        if (NamesEqual(t.text, w)) return true;
    return false;
}

bool IsAggregateName(std::string_view n) {
    return NamesEqual(n, "SUM") || NamesEqual(n, "COUNT") || NamesEqual(n, "MIN") || NamesEqual(n, "MAX") ||
           NamesEqual(n, "AVG");
}

}  // namespace

// ---- parser ----------------------------------------------------------------

class ScriptParser {
public:
    explicit ScriptParser(std::string_view text) : lex_(text) {}
    // Texts and conditions (not scripts, whose variables may be named so)
    // read Page, TotalPages and Line as the system variables.
    bool systemNames = false;

    // Text left over after a complete expression is an error, so "A B" fails at B instead of being
    // read as A.
    ExprPtr ParseWholeExpression() {
        ExprPtr e = ParseExpr();
        if (lex_.Peek().type != Tok::End) lex_.Fail(lex_.Peek().start, "Unexpected \"" + lex_.Peek().text + "\"");
        return e;
    }

    // Declarations may come in any order and number before the main block, and the first "begin"
    // at this level ends the script. A script with no main block is accepted; its main_ then holds
    // just the initial values, if there are any.
    std::shared_ptr<Script> ParseScript() {
        auto script = std::make_shared<Script>();
        for (;;) {
            const Token& t = lex_.Peek();
            if (t.type == Tok::End) break;
            if (IsKeyword(t, "program") || IsKeyword(t, "uses")) {
                SkipPast(";");
            } else if (IsKeyword(t, "var")) {
                lex_.Take();
                ParseVarSection(script->globals_, constInits_);
            } else if (IsKeyword(t, "const")) {
                lex_.Take();
                // One "const" introduces several constants; the loop ends at a reserved word such
                // as var or begin. A constant becomes a global variable plus an assignment, so it
                // has no separate kind in the tree.
                while (lex_.Peek().type == Tok::Ident && !IsReserved(lex_.Peek())) {
                    Token name = lex_.Take();
                    auto st = std::make_unique<Stmt>();
                    st->kind = StmtKind::Assign;
                    st->target = {name.text};
                    if (IsSymbol(lex_.Peek(), ":")) { lex_.Take(); SkipType(); }
                    Expect("=");
                    st->expr = ParseExpr();
                    Expect(";");
                    script->globals_.push_back(name.text);
                    constInits_.push_back(std::move(st));
                }
            } else if (IsKeyword(t, "procedure") || IsKeyword(t, "function")) {
                script->routines_.push_back(ParseRoutine());
            } else if (IsKeyword(t, "begin")) {
                lex_.Take();
                script->main_ = ParseStatements({"end"});
                Expect("end");
                // The final dot is optional, but another token after it, even a second routine, is
                // rejected.
                if (IsSymbol(lex_.Peek(), ".")) lex_.Take();
                if (lex_.Peek().type != Tok::End) lex_.Fail(lex_.Peek().start, "Text after the end of the script");
                break;
            } else {
                lex_.Fail(t.start, "\"" + (t.text.empty() ? std::string("end of text") : t.text) +
                                       "\" found where a declaration or \"begin\" was expected");
            }
        }
        // Walking backwards and inserting at the front keeps the written order: for A = 1; B = A +
        // 1; first B's assignment goes in front, then A's before it, so A is set when B is worked
        // out. Values of globals and constants share this list and run before the main statements.
        for (auto it = constInits_.rbegin(); it != constInits_.rend(); ++it)
            script->main_.insert(script->main_.begin(), std::move(*it));
        return script;
    }

private:
    // Counts nested parser calls for as long as it lives and fails above kScriptMaxDepth, so
    // deeply nested input gives a ScriptException at that token instead of exhausting the stack.
    // If the constructor throws, the destructor does not run and the count stays raised, which
    // does no harm because the exception ends this parser's work.
    struct DepthGuard {
        explicit DepthGuard(ScriptParser& p) : parser(p) {
            if (++parser.depth_ > kScriptMaxDepth) parser.lex_.Fail(parser.lex_.Peek().start, "Nesting too deep");
        }
        ~DepthGuard() { --parser.depth_; }
        ScriptParser& parser;
    };

    // A first letter in `what` makes it a keyword, otherwise it is compared as a symbol. The token
    // is consumed on success.
    void Expect(const char* what) {
        const Token& t = lex_.Peek();
        bool ok = std::isalpha(static_cast<unsigned char>(what[0])) ? IsKeyword(t, what) : IsSymbol(t, what);
        if (!ok)
            lex_.Fail(t.start, std::string("\"") + what + "\" expected but \"" +
                                   (t.type == Tok::End ? std::string("end of text") : t.text) + "\" found");
        lex_.Take();
    }

    // Reserved words are refused here, so "var end: Integer" fails at end and does not create a
    // variable of that name.
    std::string ExpectIdent() {
        const Token& t = lex_.Peek();
        if (t.type != Tok::Ident || IsReserved(t))
            lex_.Fail(t.start, "Identifier expected but \"" + (t.type == Tok::End ? std::string("end of text") : t.text) + "\" found");
        return lex_.Take().text;
    }

    // Consumes up to and including the symbol. Reaching the end of the text is an error, which
    // also keeps the loop finite.
    void SkipPast(const char* symbol) {
        for (;;) {
            Token t = lex_.Take();
            if (t.type == Tok::End) lex_.Fail(t.start, std::string("\"") + symbol + "\" expected");
            if (IsSymbol(t, symbol)) return;
        }
    }

    // A type name, "array of T", "string[20]": nothing of it matters here.
    void SkipType() {
        int brackets = 0;
        for (;;) {
            const Token& t = lex_.Peek();
            if (t.type == Tok::End) return;
            // The stopping symbol is left for the caller: ";" ends a declaration, ")" a parameter
            // list, and "=" introduces an initial value. Inside brackets these do not stop it, so
            // in array[0..3] of Integer = 0 the scan halts at the "=".
            if (brackets == 0 && (IsSymbol(t, ";") || IsSymbol(t, ")") || IsSymbol(t, "="))) return;
            if (IsSymbol(t, "[")) ++brackets;
            if (IsSymbol(t, "]")) --brackets;
            lex_.Take();
        }
    }

    // `inits` gets the initial values ("var Line: Integer = 0;"), which
    // run before anything else does.
    void ParseVarSection(std::vector<std::string>& names, std::vector<StmtPtr>& inits) {
        while (lex_.Peek().type == Tok::Ident && !IsReserved(lex_.Peek())) {
            // `names` may already hold entries from earlier declarations, so the size at the start
            // is needed to count the names of this one. "A, B: Integer = 0" adds two and is
            // refused; "A: Integer = 0" adds one and passes.
            const std::size_t first = names.size();
            names.push_back(ExpectIdent());
            while (IsSymbol(lex_.Peek(), ",")) {
                lex_.Take();
                names.push_back(ExpectIdent());
            }
            Expect(":");
            SkipType();
            if (IsSymbol(lex_.Peek(), "=")) {
                const std::size_t at = lex_.Take().start;
                if (names.size() - first != 1) lex_.Fail(at, "Only one variable at a time takes an initial value");
                auto st = std::make_unique<Stmt>();
                st->kind = StmtKind::Assign;
                st->target = {names.back()};
                st->expr = ParseExpr();
                inits.push_back(std::move(st));
            }
            Expect(";");
        }
    }

    // Reads a procedure or function from its keyword to the ";" after its end. Between heading and
    // body it accepts var sections and nothing else, so a constant or a nested routine there fails
    // at the expected "begin".
    Routine ParseRoutine() {
        Routine r;
        r.isFunction = IsKeyword(lex_.Take(), "function");
        r.name = ExpectIdent();
        if (IsSymbol(lex_.Peek(), "(")) {
            lex_.Take();
            while (!IsSymbol(lex_.Peek(), ")")) {
                // The modifier is skipped and leaves no mark in the Routine; parameters are
                // recorded by name alone, in the order written.
                if (IsKeyword(lex_.Peek(), "const") || IsKeyword(lex_.Peek(), "var")) lex_.Take();
                r.params.push_back(ExpectIdent());
                while (IsSymbol(lex_.Peek(), ",")) {
                    lex_.Take();
                    r.params.push_back(ExpectIdent());
                }
                if (IsSymbol(lex_.Peek(), ":")) {
                    lex_.Take();
                    SkipType();
                }
                // Groups are separated by ";". When neither ";" nor ")" follows, Expect is called
                // to raise the error at that token.
                if (IsSymbol(lex_.Peek(), ";")) lex_.Take();
                else if (!IsSymbol(lex_.Peek(), ")")) Expect(")");
            }
            Expect(")");
        }
        if (IsSymbol(lex_.Peek(), ":")) {
            lex_.Take();
            SkipType();
        }
        Expect(";");
        std::vector<StmtPtr> localInits;
        while (IsKeyword(lex_.Peek(), "var")) {
            lex_.Take();
            ParseVarSection(r.locals, localInits);
        }
        Expect("begin");
        r.body = ParseStatements({"end"});
        // Local initial values become the first statements of the body, so they are set afresh on
        // each run of it. Going backwards keeps their written order.
        for (auto it = localInits.rbegin(); it != localInits.rend(); ++it) r.body.insert(r.body.begin(), std::move(*it));
        Expect("end");
        Expect(";");
        return r;
    }

    // Reads statements separated by ";" and stops in front of a terminator without taking it; the
    // caller does that with Expect. After a last ";" as in "A; end" the next round yields an Empty
    // statement and then finds the terminator. A text that ends early fails in ParseStatement, so
    // the loop cannot run on.
    std::vector<StmtPtr> ParseStatements(std::initializer_list<const char*> terminators) {
        std::vector<StmtPtr> list;
        for (;;) {
            list.push_back(ParseStatement());
            if (IsSymbol(lex_.Peek(), ";")) {
                lex_.Take();
                continue;
            }
            for (const char* term : terminators)
                if (IsKeyword(lex_.Peek(), term)) return list;
            const Token& t = lex_.Peek();
            lex_.Fail(t.start, "\";\" expected but \"" + (t.type == Tok::End ? std::string("end of text") : t.text) + "\" found");
        }
    }

    // Line of an offset, counted from 1. It walks the text from its start for each statement
    // parsed, so the time for a script grows with its statements times its length.
    int LineOf(std::size_t offset) const {
        int line = 1;
        std::string_view text = lex_.Text();
        for (std::size_t i = 0; i < offset && i < text.size(); ++i)
            if (text[i] == '\n') ++line;
        return line;
    }

    StmtPtr ParseStatement() {
        DepthGuard guard(*this);
        auto st = std::make_unique<Stmt>();
        // `t` refers to the lookahead slot, so the tests below are valid only until the first
        // Take; inside a branch the parser peeks again.
        const Token& t = lex_.Peek();
        st->line = LineOf(t.start);
        // The token is left in place: these words belong to the enclosing construct. This is what
        // lets "begin end", a doubled ";" and "if A then else B" parse, the last with an empty
        // then part.
        if (IsSymbol(t, ";") || IsKeyword(t, "end") || IsKeyword(t, "until") || IsKeyword(t, "else")) {
            st->kind = StmtKind::Empty;
            return st;
        }
        if (IsKeyword(t, "begin")) {
            lex_.Take();
            st->kind = StmtKind::Block;
            st->body = ParseStatements({"end"});
            Expect("end");
        } else if (IsKeyword(t, "if")) {
            lex_.Take();
            st->kind = StmtKind::If;
            st->expr = ParseExpr();
            Expect("then");
            // The branch is parsed before "else" is looked for, so an else goes to the nearest
            // open if. A ";" before the else closes the if, and the else can then only belong to
            // an enclosing case.
            st->body.push_back(ParseStatement());
            if (IsKeyword(lex_.Peek(), "else")) {
                lex_.Take();
                st->elseBody.push_back(ParseStatement());
            }
        } else if (IsKeyword(t, "with")) {
            lex_.Take();
            st->kind = StmtKind::With;
            for (;;) {
                const std::size_t at = lex_.Peek().start;
                ExprPtr object = ParsePostfixName();
                if (object->kind != ExprKind::Name) lex_.Fail(at, "An object expected after \"with\"");
                // Objects are kept in the order written, one path each: "with Memo1, Memo2.Font
                // do" gives {Memo1} and {Memo2, Font}. Calls, indexed values and quoted fields are
                // refused, since they have no plain path.
                st->scopes.push_back(std::move(object->path));
                if (!IsSymbol(lex_.Peek(), ",")) break;
                lex_.Take();
            }
            Expect("do");
            st->body.push_back(ParseStatement());
        } else if (IsKeyword(t, "case")) {
            // case Selector of 1, 2: ...; 3..5: ...; else ... end
            lex_.Take();
            st->kind = StmtKind::Case;
            st->expr = ParseExpr();
            Expect("of");
            while (!IsKeyword(lex_.Peek(), "end") && !IsKeyword(lex_.Peek(), "else")) {
                Stmt::Branch branch;
                branch.labels.push_back(ParseLabel());
                while (IsSymbol(lex_.Peek(), ",")) {
                    lex_.Take();
                    branch.labels.push_back(ParseLabel());
                }
                Expect(":");
                branch.statement = ParseStatement();
                st->branches.push_back(std::move(branch));
                // The last branch may omit its ";", in which case the loop ends and "else" or
                // "end" must follow. When the ";" is there, the loop condition checks for those
                // two words before another label is read.
                if (!IsSymbol(lex_.Peek(), ";")) break;
                lex_.Take();
            }
            if (IsKeyword(lex_.Peek(), "else")) {
                lex_.Take();
                // Unlike the else of an if, this part takes a list of statements up to the end of
                // the case.
                st->elseBody = ParseStatements({"end"});
            }
            Expect("end");
        } else if (IsKeyword(t, "while")) {
            lex_.Take();
            st->kind = StmtKind::While;
            st->expr = ParseExpr();
            Expect("do");
            st->body.push_back(ParseStatement());
        } else if (IsKeyword(t, "repeat")) {
            lex_.Take();
            st->kind = StmtKind::Repeat;
            st->body = ParseStatements({"until"});
            Expect("until");
            // The condition stands after the body, and the body is a statement list, so repeat
            // needs no begin and end. Expect has already consumed "until" here.
            st->expr = ParseExpr();
        } else if (IsKeyword(t, "for")) {
            lex_.Take();
            st->kind = StmtKind::For;
            st->target = {ExpectIdent()};
            Expect(":=");
            st->expr = ParseExpr();
            // expr is the start value and expr2 the bound, in both directions; downTo alone tells
            // which way the loop counts.
            if (IsKeyword(lex_.Peek(), "downto")) { lex_.Take(); st->downTo = true; }
            else Expect("to");
            st->expr2 = ParseExpr();
            Expect("do");
            st->body.push_back(ParseStatement());
        } else if (IsKeyword(t, "exit")) {
            lex_.Take();
            st->kind = StmtKind::Exit;
        } else if (IsKeyword(t, "break")) {
            lex_.Take();
            st->kind = StmtKind::Break;
        } else if (IsKeyword(t, "continue")) {
            lex_.Take();
            st->kind = StmtKind::Continue;
        } else if ((t.type == Tok::Ident && !IsReserved(t)) || IsSymbol(t, "(")) {
            // A name, or a parenthesised object: (Sender as TfrxMemoView).Text := ...
            std::size_t start = t.start;
            ExprPtr target = t.type == Tok::Ident ? ParsePostfixName() : ParsePrimary();
            if (IsSymbol(lex_.Peek(), ":=")) {
                // Assignable are plain paths, members that are not method calls, and indexed
                // values, known by the "[]" that ParsePostfixName puts at the end of their name.
                // Memo1.Text := 'x' and Report.Variables['N'] := 1 pass, while F(1) := 2 is
                // refused.
                const bool member = target->kind == ExprKind::Member && !target->methodCall;
                const bool indexed = target->kind == ExprKind::Call && target->name.ends_with("[]");
                if (target->kind != ExprKind::Name && !member && !indexed) lex_.Fail(start, "Cannot assign to this expression");
                lex_.Take();
                st->kind = StmtKind::Assign;
                // A plain name is stored as its path in target; other forms go into targetExpr.
                // Exactly one of the two is filled for an assignment.
                if (target->kind == ExprKind::Name) st->target = std::move(target->path);
                else st->targetExpr = std::move(target);
                st->expr = ParseExpr();
            } else {
                // A name by itself counts as a call, so a procedure without parameters needs no
                // parentheses. Literals, operators and quoted fields are not statements.
                if (target->kind != ExprKind::Name && target->kind != ExprKind::Call && target->kind != ExprKind::Aggregate &&
                    target->kind != ExprKind::Member)
                    lex_.Fail(start, "Statement expected");
                st->kind = StmtKind::Call;
                st->expr = std::move(target);
            }
        } else {
            lex_.Fail(t.start, "Statement expected but \"" + (t.type == Tok::End ? std::string("end of text") : t.text) + "\" found");
        }
        return st;
    }

    static ExprPtr Binary(Op op, ExprPtr a, ExprPtr b, std::size_t pos) {
        auto e = std::make_unique<Expr>();
        e->kind = ExprKind::Binary;
        e->op = op;
        e->position = pos;
        e->args.push_back(std::move(a));
        e->args.push_back(std::move(b));
        return e;
    }

    // Loosest level: or and xor share it and group from the left, so A or B xor C is (A or B) xor
    // C. Because and is read one level down, A or B and C is A or (B and C).
    ExprPtr ParseExpr() {
        DepthGuard guard(*this);
        ExprPtr left = ParseAnd();
        for (;;) {
            const Token& t = lex_.Peek();
            Op op;
            if (IsKeyword(t, "or")) op = Op::Or;
            else if (IsKeyword(t, "xor")) op = Op::Xor;
            else return left;
            std::size_t pos = lex_.Take().start;
            left = Binary(op, std::move(left), ParseAnd(), pos);
        }
    }

    // "and" binds looser than comparisons so that a = 1 and b = 2 reads as
    // layout authors mean it.
    ExprPtr ParseAnd() {
        ExprPtr left = ParseNot();
        while (IsKeyword(lex_.Peek(), "and")) {
            std::size_t pos = lex_.Take().start;
            left = Binary(Op::And, std::move(left), ParseNot(), pos);
        }
        return left;
    }

    // "not" covers a whole comparison: not A = B reads as not (A = B). It still binds tighter than
    // and, so not A and B is (not A) and B.
    ExprPtr ParseNot() {
        if (IsKeyword(lex_.Peek(), "not")) {
            DepthGuard guard(*this);
            auto e = std::make_unique<Expr>();
            e->position = lex_.Take().start;
            e->kind = ExprKind::Unary;
            e->op = Op::Not;
            e->args.push_back(ParseNot());
            return e;
        }
        return ParseRelation();
    }

    // Comma-separated items up to `close` (taken too): arguments, or the
    // values and ranges of a list in brackets.
    void ParseList(std::vector<ExprPtr>& into, const char* close, bool ranges) {
        if (!IsSymbol(lex_.Peek(), close)) {
            into.push_back(ranges ? ParseLabel() : ParseExpr());
            while (IsSymbol(lex_.Peek(), ",")) {
                lex_.Take();
                into.push_back(ranges ? ParseLabel() : ParseExpr());
            }
        }
        Expect(close);
    }

    // A value, or a range a..b, in a list or a case label.
    ExprPtr ParseLabel() {
        ExprPtr value = ParseExpr();
        if (!IsSymbol(lex_.Peek(), "..")) return value;
        const std::size_t pos = lex_.Take().start;
        return Binary(Op::Range, std::move(value), ParseExpr(), pos);
    }

    // Takes at most one comparison. In A < B < C the second "<" is left to the caller, which
    // reports it as unexpected. For "in", the right side is usually a bracketed list, which
    // ParsePrimary turns into an Array.
    ExprPtr ParseRelation() {
        ExprPtr left = ParseAdditive();
        const Token& t = lex_.Peek();
        if (IsKeyword(t, "in")) {
            const std::size_t pos = lex_.Take().start;
            return Binary(Op::In, std::move(left), ParseAdditive(), pos);
        }
        if (t.type != Tok::Symbol) return left;
        Op op;
        if (t.text == "=") op = Op::Eq;
        else if (t.text == "<>") op = Op::Ne;
        else if (t.text == "<") op = Op::Lt;
        else if (t.text == ">") op = Op::Gt;
        else if (t.text == "<=") op = Op::Le;
        else if (t.text == ">=") op = Op::Ge;
        else return left;
        std::size_t pos = lex_.Take().start;
        return Binary(op, std::move(left), ParseAdditive(), pos);
    }

    // The loop makes operators of this level group from the left: 10 - 4 - 3 becomes (10 - 4) - 3
    // = 3. A recursive call for the right side would give 10 - (4 - 3) = 9.
    ExprPtr ParseAdditive() {
        ExprPtr left = ParseMultiplicative();
        for (;;) {
            const Token& t = lex_.Peek();
            Op op;
            if (IsSymbol(t, "+")) op = Op::Add;
            else if (IsSymbol(t, "-")) op = Op::Sub;
            else return left;
            std::size_t pos = lex_.Take().start;
            left = Binary(op, std::move(left), ParseMultiplicative(), pos);
        }
    }

    ExprPtr ParseMultiplicative() {
        ExprPtr left = ParseUnary();
        for (;;) {
            const Token& t = lex_.Peek();
            Op op;
            if (IsSymbol(t, "*")) op = Op::Mul;
            else if (IsSymbol(t, "/")) op = Op::Div;
            else if (IsKeyword(t, "div")) op = Op::IntDiv;
            else if (IsKeyword(t, "mod")) op = Op::Mod;
            else return left;
            std::size_t pos = lex_.Take().start;
            left = Binary(op, std::move(left), ParseUnary(), pos);
        }
    }

    // The sign binds tighter than multiplication, so -2 * 3 is (-2) * 3. A plus sign adds no node,
    // and the recursion accepts repeated signs such as - -A.
    ExprPtr ParseUnary() {
        const Token& t = lex_.Peek();
        if (IsSymbol(t, "-") || IsSymbol(t, "+")) {
            DepthGuard guard(*this);
            // Read before the Take, because `t` changes with the next token.
            bool negative = t.text == "-";
            std::size_t pos = lex_.Take().start;
            ExprPtr operand = ParseUnary();
            if (!negative) return operand;
            auto e = std::make_unique<Expr>();
            e->kind = ExprKind::Unary;
            e->op = Op::Neg;
            e->position = pos;
            e->args.push_back(std::move(operand));
            return e;
        }
        return ParsePrimary();
    }

    // Reads an operand: a literal, a parenthesised expression, a reference in angle brackets, a
    // bracketed list or a name. A "<" is a reference only here, where an operand is due; after an
    // operand ParseRelation takes it as less-than, so A < <Line> works.
    ExprPtr ParsePrimary() {
        DepthGuard guard(*this);
        const Token& t = lex_.Peek();
        auto e = std::make_unique<Expr>();
        e->position = t.start;
        switch (t.type) {
        case Tok::Number: {
            Token n = lex_.Take();
            e->literal = n.integral ? Value::Integer(static_cast<std::int64_t>(n.number)) : Value::Number(n.number);
            return e;
        }
        case Tok::String:
            e->literal = Value::Text(lex_.Take().text);
            return e;
        case Tok::Symbol:
            if (t.text == "(") {
                lex_.Take();
                ExprPtr inner = ParseExpr();
                // (Sender as TfrxMemoView).Text: names are resolved when used,
                // so the cast changes nothing.
                if (IsKeyword(lex_.Peek(), "as")) {
                    lex_.Take();
                    ExpectIdent();
                }
                Expect(")");
                return ParseMembers(std::move(inner));
            }
            if (t.text == "<") return ParseAngleReference(lex_.Take().start);
            if (t.text == "[") {
                // [fsBold, fsItalic], the values of Format('%d %s', [N, S]).
                lex_.Take();
                e->kind = ExprKind::Array;
                ParseList(e->args, "]", true);
                return e;
            }
            break;
        case Tok::Ident:
            if (!IsReserved(t)) return ParsePostfixName();
            break;
        case Tok::QuotedName:
        case Tok::End:
            break;
        }
        lex_.Fail(t.start, "Expression expected but \"" + (t.type == Tok::End ? std::string("end of text") : t.text) + "\" found");
    }

    // <page#>, <Date>, <Principal."FIELD">: read by hand up to the closing '>'.
    ExprPtr ParseAngleReference(std::size_t lessThan) {
        std::string_view text = lex_.Text();
        std::size_t i = lessThan + 1;
        bool quoted = false;
        while (i < text.size() && (quoted || text[i] != '>')) {
            // Inside double quotes '>' and '<' are ordinary characters of a field name. Outside
            // them a line break or another '<' ends the search, so a missing '>' is reported at
            // its own '<' and does not swallow later text.
            if (text[i] == '"') quoted = !quoted;
            if (!quoted && (text[i] == '\n' || text[i] == '<')) break;
            ++i;
        }
        if (i >= text.size() || text[i] != '>') lex_.Fail(lessThan, "\">\" expected to close the reference");
        std::string_view inside = text.substr(lessThan + 1, i - lessThan - 1);
        // A separate parser reads the part between the brackets. Its offsets count from the start
        // of that part, so its errors are caught and raised again at the '<' in the outer text,
        // and e->position is overwritten below.
        ScriptParser inner(inside);
        ExprPtr e;
        try {
            e = inner.ParsePostfixName();
            if (inner.lex_.Peek().type != Tok::End) inner.lex_.Fail(inner.lex_.Peek().start, "Unexpected text");
        } catch (const ScriptException&) {
            lex_.Fail(lessThan, "Bad reference <" + std::string(inside) + ">");
        }
        // In angle brackets these names mean the system variables in scripts too, whatever
        // systemNames says. Other single names stay plain names.
        if (e->kind == ExprKind::Name && e->path.size() == 1) {
            if (NamesEqual(e->path[0], "Page")) e->kind = ExprKind::PageNumber;
            else if (NamesEqual(e->path[0], "TotalPages")) e->kind = ExprKind::TotalPages;
            else if (NamesEqual(e->path[0], "Line")) e->kind = ExprKind::LineNumber;
        }
        e->position = lessThan;
        lex_.Reset(i + 1);
        return e;
    }

    // Dataset names may hold blanks ("SQL Mestre"."NUMERO" is written
    // [SQL Mestre."NUMERO"]): words separated by blanks and followed by a
    // quoted field make one name, unless one of them is an operator word.
    void TakeNameWithBlanks(Token& first) {
        // Works on the raw text behind the name just taken and moves the lexer only on success; on
        // an early return it is as if nothing had been read. For SQL Mestre."NUMERO" the end moves
        // from 3 to 10, a dot and a quote follow there, and `first` becomes "SQL Mestre".
        const std::string_view text = lex_.Text();
        std::size_t end = first.start + first.text.size();
        bool joined = false;
        while (true) {
            std::size_t word = end;
            while (word < text.size() && text[word] == ' ') ++word;
            if (word == end || word >= text.size() || !IsIdentStart(text[word])) break;
            std::size_t wordEnd = word;
            while (wordEnd < text.size() && IsIdentChar(text[wordEnd])) ++wordEnd;
            const std::string_view w = text.substr(word, wordEnd - word);
            // An operator word shows that an expression is being read: in A and B."F" the name
            // must remain A, leaving "and" to ParseAnd.
            for (const char* op : {"and", "or", "not", "xor", "div", "mod", "shl", "shr", "in", "is", "then", "else", "do", "of", "to"})
                if (NamesEqual(w, op)) return;
            end = wordEnd;
            joined = true;
        }
        // Two characters are looked at, so both must lie within the text. Without the dot and
        // quote the words were not one dataset name.
        if (!joined || end + 1 >= text.size() || text[end] != '.' || text[end + 1] != '"') return;
        for (const char* op : {"and", "or", "not", "xor", "div", "mod", "shl", "shr", "in", "is"})
            if (NamesEqual(first.text, op)) return;
        first.text.assign(text.substr(first.start, end - first.start));
        lex_.Reset(end);
    }

    // Name, Object.Property, Dataset."FIELD", Function(arguments).
    ExprPtr ParsePostfixName() {
        auto e = std::make_unique<Expr>();
        Token first = lex_.Take();
        e->position = first.start;
        if (first.type != Tok::Ident) lex_.Fail(first.start, "Name expected");
        TakeNameWithBlanks(first);
        e->kind = ExprKind::Name;
        if (IsSymbol(lex_.Peek(), "(") && first.text.size() > 4 && NamesEqual(first.text.substr(0, 4), "Tfrx")) {
            // A typecast to a report class, TfrxMemoView(Sender).Frame.Typ:
            // names are resolved when used, so the cast changes nothing.
            lex_.Take();
            ExprPtr inner = ParsePostfixName();
            Expect(")");
            if (inner->kind != ExprKind::Name) return ParseMembers(std::move(inner));
            // The path of the cast object carries on as this expression's own, so
            // TfrxMemoView(Sender).Frame.Typ ends as the path Sender, Frame, Typ.
            e->path = std::move(inner->path);
        } else {
            e->path.push_back(first.text);
        }
        while (IsSymbol(lex_.Peek(), ".")) {
            lex_.Take();
            const Token& part = lex_.Peek();
            if (part.type == Tok::QuotedName) {
                e->kind = ExprKind::Field;
                e->field = lex_.Take().text;
                // Path parts before the quoted field are joined with dots into the dataset name:
                // A.B."F" gives dataset A.B and field F. A field ends the name, so no member or
                // call can follow it here.
                for (std::size_t k = 0; k < e->path.size(); ++k) {
                    if (k) e->dataSet.push_back('.');
                    e->dataSet += e->path[k];
                }
                e->path.clear();
                return e;
            }
            if (part.type != Tok::Ident) lex_.Fail(part.start, "Name expected after \".\"");
            e->path.push_back(lex_.Take().text);
        }
        if (IsSymbol(lex_.Peek(), "[")) {
            // Report.Variables['Name'] and the like: an indexed property.
            lex_.Take();
            auto index = std::make_unique<Expr>();
            index->kind = ExprKind::Call;
            index->position = e->position;
            for (std::size_t k = 0; k < e->path.size(); ++k) {
                if (k) index->name.push_back('.');
                index->name += e->path[k];
            }
            // The suffix turns the index into a call with one argument, named Report.Variables[]
            // for Report.Variables['Name']. ParseStatement relies on it to tell an indexed value
            // from a function call.
            index->name += "[]";
            index->args.push_back(ParseExpr());
            Expect("]");
            return ParseMembers(std::move(index));
        }
        if (e->path.size() == 1) {
            const std::string& n = e->path[0];
            if (NamesEqual(n, "PAGE#")) { e->kind = ExprKind::PageNumber; return e; }
            if (NamesEqual(n, "TOTALPAGES#")) { e->kind = ExprKind::TotalPages; return e; }
            if (NamesEqual(n, "LINE#")) { e->kind = ExprKind::LineNumber; return e; }
            // The designer's system variables without the '#' read the same in texts.
            if (systemNames && !IsSymbol(lex_.Peek(), "(")) {
                if (NamesEqual(n, "Page")) { e->kind = ExprKind::PageNumber; return e; }
                if (NamesEqual(n, "TotalPages")) { e->kind = ExprKind::TotalPages; return e; }
                if (NamesEqual(n, "Line")) { e->kind = ExprKind::LineNumber; return e; }
            }
        }
        if (IsSymbol(lex_.Peek(), "(")) {
            lex_.Take();
            e->name.clear();
            for (std::size_t k = 0; k < e->path.size(); ++k) {
                if (k) e->name.push_back('.');
                e->name += e->path[k];
            }
            e->path.clear();
            e->kind = IsAggregateName(e->name) ? ExprKind::Aggregate : ExprKind::Call;
            // One spelling for the name, since the tests below compare it exactly with "COUNT",
            // "MIN" and "MAX".
            if (e->kind == ExprKind::Aggregate) e->name = Upper(e->name);
            ParseList(e->args, ")", false);
            if (e->kind == ExprKind::Aggregate) {
                // COUNT([Band[, Flags]]); SUM/MIN/MAX/AVG(expression[, Band[, Flags]]).
                // Without a band, the data band of the band the text stands in.
                const std::size_t bandAt = e->name == "COUNT" ? 0 : 1;
                const bool bandGiven = e->args.size() > bandAt;
                // The band must be a single plain name and the flags a literal. SUM(<DS."F">,
                // Band1, 1) fits: three arguments, a name at index 1 and a literal at index 2.
                // COUNT() fits with none, SUM() does not because its expression is missing.
                const bool aggregateShape =
                    !((bandAt == 1 && e->args.empty()) || e->args.size() > bandAt + 2 ||
                      (bandGiven && (e->args[bandAt]->kind != ExprKind::Name || e->args[bandAt]->path.size() != 1)) ||
                      (e->args.size() == bandAt + 2 && e->args[bandAt + 1]->kind != ExprKind::Literal));
                // Min(3, 2) and Max(a, b) of two values are the script functions.
                if (!aggregateShape && (e->name == "MIN" || e->name == "MAX") && e->args.size() == 2) {
                    e->kind = ExprKind::Call;
                } else if (!aggregateShape) {
                    lex_.Fail(e->position, e->name + " needs " +
                                               (bandAt == 0 ? "a band name or nothing" : "an expression and maybe a band name") +
                                               ", then maybe a number of flags");
                }
            }
            if (e->kind == ExprKind::Call) return ParseMembers(std::move(e));
        }
        return e;
    }

    // Members after a call or an index: Page1.FindObject('X').Visible,
    // Query1.ParamByName('P').Value, Lines.Add(...).
    ExprPtr ParseMembers(ExprPtr object) {
        // Each link nests the expression one level deeper when evaluated.
        int links = 0;
        // One round gathers a whole run of dotted names into one Member, so a further round begins
        // only after a method call. args[0] is the object and the method's own arguments follow
        // it: Q.F('P').Items.Add(1) gives path Items, Add with the arguments Q.F('P') and 1.
        while (IsSymbol(lex_.Peek(), ".")) {
            // Counted apart from DepthGuard, whose count drops again at the end of each round and
            // so would not notice a long flat chain.
            if (++links > kScriptMaxDepth) lex_.Fail(lex_.Peek().start, "Chain of members too long");
            DepthGuard guard(*this);
            auto member = std::make_unique<Expr>();
            member->kind = ExprKind::Member;
            member->position = object->position;
            member->args.push_back(std::move(object));
            while (IsSymbol(lex_.Peek(), ".")) {
                lex_.Take();
                member->path.push_back(ExpectIdent());
            }
            if (IsSymbol(lex_.Peek(), "(")) {
                lex_.Take();
                member->methodCall = true;
                ParseList(member->args, ")", false);
            }
            object = std::move(member);
        }
        return object;
    }

    Lexer lex_;
    int depth_ = 0;
    std::vector<StmtPtr> constInits_;
};

// Entry for conditions and the bracketed parts of texts. It sets systemNames before parsing, so
// Page, TotalPages and Line work without the '#'.
ExprPtr ParseExpression(std::string_view text) {
    ScriptParser parser(text);
    parser.systemNames = true;
    return parser.ParseWholeExpression();
}

// Depth-first search over the node and its arguments, stopping at the first match. `test` is a
// plain function pointer, so a lambda passed to it cannot capture.
bool AnyExpr(const Expr& expr, bool (*test)(const Expr&)) {
    if (test(expr)) return true;
    for (const auto& a : expr.args)
        if (a && AnyExpr(*a, test)) return true;
    return false;
}

namespace {

// "[expression #n%2.2f]": a blank, '#', the kind letter (n number, d date,
// b boolean) and the format, after the expression and outside its quotes.
void SplitFormatSuffix(std::string_view& inside, DisplayKind& kind, std::string& format) {
    char quote = 0;
    for (std::size_t k = 0; k + 1 < inside.size(); ++k) {
        const char c = inside[k];
        if (quote) {
            if (c == quote) quote = 0;
            continue;
        }
        if (c == '\'' || c == '"') {
            quote = c;
            continue;
        }
        // The blank is what separates a format from names ending in '#': in PAGE# the character
        // before it is a letter, so the name stays whole.
        if (c != '#' || k == 0 || (inside[k - 1] != ' ' && inside[k - 1] != '\t')) continue;
        // Setting this bit turns an ASCII capital into its small letter, so #N and #n are treated
        // alike. The loop bound guarantees that k + 1 exists.
        const char letter = static_cast<char>(inside[k + 1] | 0x20);
        if (letter == 'n') kind = DisplayKind::Numeric;
        else if (letter == 'd') kind = DisplayKind::DateTime;
        else if (letter == 'b') kind = DisplayKind::Boolean;
        else continue;
        format.assign(inside.substr(k + 2));
        inside = inside.substr(0, k);
        while (!inside.empty() && (inside.back() == ' ' || inside.back() == '\t')) inside.remove_suffix(1);
        return;
    }
}

}  // namespace

// Returns literal pieces and expressions in the order of the text: "Page [Page] of [TotalPages]"
// gives four segments, two literals and two expressions. A literal segment has a null expression,
// and empty literals are left out, so an empty text gives no segments.
std::vector<TextSegment> ParseTemplate(std::string_view text) {
    std::vector<TextSegment> segments;
    std::string literal;
    std::size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c != '[') {
            literal.push_back(c);
            ++i;
            continue;
        }
        // Find the matching ']' outside quotes, allowing nested brackets.
        int nesting = 0;
        char quote = 0;
        // The scan starts on the opening bracket itself, which raises nesting to 1. In [X in [1,
        // 2]] the first ']' lowers it from 2 to 1 and the second to 0, so the inner list stays
        // part of the expression; a ']' inside quotes does not count.
        std::size_t j = i;
        for (; j < text.size(); ++j) {
            char d = text[j];
            if (quote) {
                if (d == quote) quote = 0;
                continue;
            }
            if (d == '\'' || d == '"') quote = d;
            else if (d == '[') ++nesting;
            else if (d == ']' && --nesting == 0) break;
        }
        if (j >= text.size() || j == i + 1) {
            // No closing bracket, or "[]": printed as written.
            literal.push_back(c);
            // Moves on by one character, not past the whole rest, so a later complete bracket is
            // still found: "[a [b]" gives the literal "[a " and then the expression b.
            ++i;
            continue;
        }
        std::string_view inside = text.substr(i + 1, j - i - 1);
        DisplayKind formatKind = DisplayKind::Text;
        std::string format;
        // Must run before parsing, because the expression grammar has no place for the format
        // suffix.
        SplitFormatSuffix(inside, formatKind, format);
        ExprPtr expr;
        try {
            expr = ParseExpression(inside);
        } catch (const ScriptException& e) {
            // Adds the expression's own text, since the line and column in the inner message count
            // from the start of that expression and not of the whole text.
            throw ScriptException("Bad expression [" + std::string(inside) + "]: " + e.what());
        }
        if (!literal.empty()) segments.push_back({std::move(literal), nullptr, DisplayKind::Text, {}});
        // A moved-from string holds an unspecified value, so it is cleared before it collects the
        // next literal.
        literal.clear();
        segments.push_back({{}, std::move(expr), formatKind, std::move(format)});
        i = j + 1;
    }
    if (!literal.empty()) segments.push_back({std::move(literal), nullptr, DisplayKind::Text, {}});
    return segments;
}

// The result is shared and const, so several users can hold one parsed script without changing it.
// Syntax errors keep their position and gain a prefix that marks them as coming from the script.
std::shared_ptr<const Script> Script::Parse(std::string_view text) {
    ScriptParser parser(text);
    try {
        return parser.ParseScript();
    } catch (const ScriptException& e) {
        throw ScriptException(std::string("Script syntax error: ") + e.what());
    }
}

// Searches in declaration order, so the first of two routines with equal names is found. The
// pointer refers into this Script and must not be used after it is gone; null means there is no
// such routine.
const Routine* Script::FindRoutine(std::string_view name) const {
    for (const Routine& r : routines_)
        if (NamesEqual(r.name, name)) return &r;
    return nullptr;
}

}  // namespace report
