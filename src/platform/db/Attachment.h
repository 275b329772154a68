#pragma once
// Internal: one Firebird attachment, its prepared-statement cache and the
// execution of statements with parameter rows.
#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <firebird/Interface.h>

#include "platform/base/Cancellation.h"
#include "platform/db/Errors.h"
#include "platform/db/Types.h"

namespace db {

struct AttachParams {
    std::string connectString;   // "file" (embedded) or "host/port:file"
    std::string user, password, charset, role;
};

// Builds the attach parameters from "Name=Value" definition lines.
AttachParams AttachParamsFromDefinition(const std::vector<std::string>& params);

// Turns a Firebird failure into EDatabaseError with the engine's message.
[[noreturn]] void RaiseDatabaseError(const Firebird::FbException& error);

struct OutColumn {
    std::string name;       // column label (alias)
    std::string origin;     // "RELATION.FIELD" or ""
    unsigned sqlType = 0;   // without the nullable bit
    int subType = 0;
    unsigned length = 0;
    int scale = 0;
    unsigned charSet = 0;
    bool nullable = true;
    unsigned offset = 0, nullOffset = 0;
    FieldType fieldType = FieldType::Unknown;
    int size = 0;           // characters for texts
};

class PreparedStatement {
public:
    PreparedStatement(Firebird::IStatement* statement, Firebird::ThrowStatusWrapper& status);
    ~PreparedStatement();
    Firebird::IStatement* handle = nullptr;
    Firebird::IMessageMetadata* inMeta = nullptr;
    Firebird::IMessageMetadata* outMeta = nullptr;
    unsigned type = 0;
    unsigned inCount = 0;
    unsigned outLength = 0;
    std::vector<OutColumn> columns;
};

// Receives the rows of a select: Columns once, then Row per row (the
// decoding helpers read values out of the message buffer).
class RowReader {
public:
    virtual ~RowReader() = default;
    virtual void Columns(const std::vector<OutColumn>& columns) = 0;
    virtual void Row(const unsigned char* message) = 0;
};

// The time limit of the statements of one connection (none when not set),
// and the request's stop flag: a statement running when it is raised is
// cancelled and fails with corvexa::RequestCancelled.
struct StatementLimit {
    bool set = false;
    std::chrono::steady_clock::time_point deadline;
    std::chrono::milliseconds limit{0};   // for the message only
    std::shared_ptr<const corvexa::Cancellation> stop;
};

class Attachment;

// A select whose rows are fetched as the caller asks for them
// (Attachment::OpenCursor): the engine's cursor and its read-only transaction
// stay open until the last row was fetched or the cursor is dropped. The
// statement has its own prepared handle, so the attachment's other statements
// (the same text included) run meanwhile. The time limit counts the time the
// database works (opening, fetching), not the caller's time between fetches.
// The attachment must outlive the cursor.
class SelectCursor {
public:
    ~SelectCursor();
    SelectCursor(const SelectCursor&) = delete;
    SelectCursor& operator=(const SelectCursor&) = delete;

    const std::vector<OutColumn>& Columns() const { return statement_->columns; }
    // Hands up to `maxRows` rows to `reader`; fewer means the rows ended
    // (the transaction is then finished).
    std::size_t Fetch(RowReader& reader, std::size_t maxRows);
    bool Finished() const { return finished_; }

private:
    friend class Attachment;
    explicit SelectCursor(Attachment& attachment) : attachment_(attachment) {}
    void Finish(bool commit) noexcept;

    Attachment& attachment_;
    std::unique_ptr<PreparedStatement> statement_;
    Firebird::ITransaction* transaction_ = nullptr;
    Firebird::IResultSet* cursor_ = nullptr;
    std::vector<unsigned char> row_;
    bool singleRow_ = false;     // an executable procedure: its one row is in row_
    bool finished_ = false;
    StatementLimit limit_;
    std::chrono::steady_clock::time_point idleSince_;
};

class Attachment {
public:
    explicit Attachment(const AttachParams& params);
    ~Attachment();
    Attachment(const Attachment&) = delete;
    Attachment& operator=(const Attachment&) = delete;

    // Runs a select (parameters as "?" in order); the reader sees every row.
    void Select(const std::string& sql, const std::vector<Value>& params, RowReader& reader);
    // Runs a select whose rows are fetched later, as they are asked for.
    std::unique_ptr<SelectCursor> OpenCursor(const std::string& sql, const std::vector<Value>& params);
    // Runs a statement once per parameter row (all in one transaction unless an
    // explicit one is open); returns the affected rows. Several rows of an
    // insert, update or delete go to the engine in groups, each group one
    // EXECUTE BLOCK that repeats the statement (array DML).
    std::int64_t Execute(const std::string& sql, const std::vector<std::vector<Value>>& paramRows);
    // The columns a statement returns (none for a statement without rows):
    // prepared, not run. The prepared statement stays in the cache.
    std::vector<OutColumn> Describe(const std::string& sql);

    void StartTransaction();
    void Commit();
    void Rollback();
    bool InTransaction() const { return explicit_ != nullptr; }

    // Whether the database still answers on this attachment (one round trip);
    // one that does not is marked broken.
    bool Answers() noexcept;

    // Reads a blob's whole content (inside the running select).
    std::string ReadBlob(const ISC_QUAD& id);

    bool broken = false;    // lost: the pool drops it and the idle ones with it
    bool discard = false;   // sound but not to be reused (a cancel may be pending)
    StatementLimit limit;   // applies to Select and Execute
    std::chrono::steady_clock::time_point lastUsed = std::chrono::steady_clock::now();

private:
    friend class SelectCursor;
    std::shared_ptr<PreparedStatement> Prepare(const std::string& sql);
    // A statement of its own, outside the cache.
    std::unique_ptr<PreparedStatement> PrepareUncached(const std::string& sql);
    // The rows in groups of EXECUTE BLOCKs; false (nothing run) when the
    // statement cannot be repeated that way.
    bool ExecuteInBlocks(const std::string& sql, const PreparedStatement& statement,
                         const std::vector<std::vector<Value>>& paramRows, Firebird::ITransaction* transaction,
                         std::int64_t& affected);
    Firebird::ITransaction* Begin(bool readOnly);
    void Finish(Firebird::ITransaction* transaction, bool commit);
    template <class F> auto Guard(F&& body) -> decltype(body());
    template <class F> auto Timed(F&& body) -> decltype(body());
    template <class F> auto TimedUnder(const StatementLimit& under, F&& body) -> decltype(body());
    [[noreturn]] static void RaiseTimeout(const StatementLimit& under);

    Firebird::IStatus* statusHandle_ = nullptr;
    Firebird::ThrowStatusWrapper status_;
    Firebird::IAttachment* handle_ = nullptr;
    Firebird::ITransaction* explicit_ = nullptr;
    Firebird::ITransaction* current_ = nullptr;   // during Select (blob reads)
    std::list<std::string> lru_;
    std::unordered_map<std::string, std::pair<std::shared_ptr<PreparedStatement>, std::list<std::string>::iterator>> cache_;
};

}  // namespace db
