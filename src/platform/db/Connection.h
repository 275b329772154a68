#pragma once
// A connection component: bound to a named definition (pooled) or to its own
// parameters. It takes an exclusive attachment from the pool when it opens
// (the first query that runs opens it) and gives it back when it closes or is
// destroyed. One thread at a time.
//
// Time limit: after SetStatementDeadline, a statement still running at the
// deadline is cancelled by the database and fails with EStatementTimeout, and
// one started after it fails at once; the connection stays usable. After
// SetStop, the same happens when the flag is raised (the request's client went
// away), and the statement fails with corvexa::RequestCancelled.
//
// Transactions: each statement runs in its own transaction and is committed
// when it succeeds (queries commit after all rows are fetched into memory);
// StartTransaction/Commit/Rollback group several statements.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/Cancellation.h"
#include "platform/db/Errors.h"

namespace db {

class Attachment;

class Connection {
public:
    Connection();
    explicit Connection(std::string connectionDefName);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // The definition used when the connection opens. Changing it closes the
    // connection.
    void SetConnectionDefName(const std::string& name);
    const std::string& ConnectionDefName() const { return defName_; }

    // Parameters of a private (not pooled, not named) connection, same form as
    // a definition's ("Server=", "Database=", ...). Used when no definition
    // name is set.
    void SetParams(std::vector<std::string> params);

    // "FB" (the driver of the definition / the parameters).
    std::string DriverName() const;

    // `limit` is what the deadline stands for; the error message names it.
    void SetStatementDeadline(std::chrono::steady_clock::time_point deadline, std::chrono::milliseconds limit);
    void ClearStatementDeadline();
    void SetStop(std::shared_ptr<const corvexa::Cancellation> stop) { stop_ = std::move(stop); }

    void Open();                 // takes an attachment; EDatabaseError/EConnectionError
    void Close();                // gives it back (rolls back an open transaction)
    bool Connected() const { return attachment_ != nullptr; }

    void StartTransaction();
    void Commit();
    void Rollback();
    bool InTransaction() const;

    // Runs one statement without parameters; returns the affected rows.
    std::int64_t ExecSQL(const std::string& sql);

    // Internal: the attachment (opens the connection when needed); the
    // auto-reconnect step discards a broken one and takes a fresh one.
    Attachment& CurrentAttachment();
    void ReplaceBrokenAttachment();
    bool AutoReconnect() const;

    // Internal: runs a step that starts afresh on the attachment; when the
    // attachment turns out lost, once more on a fresh one if auto-reconnect
    // is on and no explicit transaction would be lost with it.
    template <class Step>
    auto Reconnecting(Step&& step) -> decltype(step(CurrentAttachment())) {
        for (int attempt = 0;; ++attempt) {
            try {
                return step(CurrentAttachment());
            } catch (const EDatabaseError& e) {
                if (attempt == 0 && e.IsConnectionLost() && AutoReconnect() && !InTransaction()) {
                    ReplaceBrokenAttachment();
                    continue;
                }
                throw;
            }
        }
    }

private:
    std::string defName_;
    std::vector<std::string> params_;
    std::shared_ptr<Attachment> attachment_;
    bool hasDeadline_ = false;
    std::chrono::steady_clock::time_point deadline_;
    std::chrono::milliseconds limit_{0};
    std::shared_ptr<const corvexa::Cancellation> stop_;
};

}  // namespace db
