/*
 * Lends one attachment at a time to its caller, taken from the ConnectionManager under a
 * definition name or built from private parameters. Statements reach it through CurrentAttachment,
 * which opens on demand and hands over the current time limit and stop flag. Close is the single
 * way back: it ends an open transaction and tells the pool whether the attachment is still usable.
 */
#include "platform/db/Connection.h"

#include "platform/db/Attachment.h"
#include "platform/db/ConnectionManager.h"

namespace db {
Connection::Connection() = default;

Connection::Connection(std::string connectionDefName) : defName_(std::move(connectionDefName)) {}

Connection::~Connection() {
    try {
        Close();
    } catch (...) {
        // A connection going away must not throw; the attachment is dropped.
    }
}

// Closes before the name changes, because Close returns the attachment to the pool under defName_.
void Connection::SetConnectionDefName(const std::string& name) {
    if (name == defName_) return;
    Close();
    defName_ = name;
}

void Connection::SetParams(std::vector<std::string> params) {
    Close();
    params_ = std::move(params);
}

std::string Connection::DriverName() const {
    if (!defName_.empty()) {
        std::string driver = ConnectionManager::Instance().Definition(defName_).driverId;
        return driver.empty() ? "FB" : driver;
    }
    // A prefix test; 9 is the length of "DriverID=".
    for (const std::string& line : params_)
        if (line.rfind("DriverID=", 0) == 0) return line.substr(9);
    return "FB";
}

// Only stored here; CurrentAttachment passes it on at the next step.
void Connection::SetStatementDeadline(std::chrono::steady_clock::time_point deadline,
                                      std::chrono::milliseconds limit) {
    hasDeadline_ = true;
    deadline_ = deadline;
    limit_ = limit;
}

void Connection::ClearStatementDeadline() { hasDeadline_ = false; }

// Does nothing when already open. A definition name wins over parameters.
void Connection::Open() {
    if (attachment_) return;
    if (!defName_.empty()) {
        attachment_ = ConnectionManager::Instance().Acquire(defName_);
    } else if (!params_.empty()) {
        attachment_ = std::make_shared<Attachment>(AttachParamsFromDefinition(params_));
    } else {
        throw EConnectionError("The connection has no connection definition name");
    }
}

void Connection::Close() {
    if (!attachment_) return;
    // The member is emptied first, so the connection counts as closed even if a later step throws.
    auto attachment = std::move(attachment_);
    attachment_.reset();
    if (attachment->InTransaction()) {
        try {
            attachment->Rollback();
        } catch (const EDatabaseError&) {
            // A failed rollback leaves the transaction's state unknown, so the pool is told not to
            // trust the attachment.
            attachment->broken = true;
        }
    }
    attachment->limit = StatementLimit{};   // the next user brings its own
    // Read before the pointer is moved into the call. A private attachment is simply dropped at
    // the end of the scope.
    bool broken = attachment->broken;
    if (!defName_.empty()) ConnectionManager::Instance().Release(defName_, std::move(attachment), broken);
}

Attachment& Connection::CurrentAttachment() {
    Open();
    attachment_->limit = StatementLimit{hasDeadline_, deadline_, limit_, stop_};
    return *attachment_;
}

void Connection::ReplaceBrokenAttachment() {
    if (attachment_) {
        // Marked before Close, which passes the mark to the pool.
        attachment_->broken = true;
        Close();
    }
    Open();
}

bool Connection::AutoReconnect() const { return ConnectionManager::Instance().AutoReconnect(); }

void Connection::StartTransaction() {
    Reconnecting([](Attachment& attachment) { attachment.StartTransaction(); });
}

// Not retried through Reconnecting: a fresh attachment would not hold the work to commit.
void Connection::Commit() {
    if (!attachment_) throw EDataSetError("No transaction is active");
    attachment_->Commit();
}

void Connection::Rollback() {
    if (attachment_) attachment_->Rollback();
}

bool Connection::InTransaction() const { return attachment_ && attachment_->InTransaction(); }

// After a lost connection the whole statement may run a second time, but not inside an explicit
// transaction.
std::int64_t Connection::ExecSQL(const std::string& sql) {
    return Reconnecting([&](Attachment& attachment) { return attachment.Execute(sql, {std::vector<Value>{}}); });
}

}  // namespace db
