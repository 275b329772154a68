#include "platform/db/Attachment.h"

#include <cstring>

#include <ibase.h>

#include "platform/db/ClientLibrary.h"
#include "platform/db/ColumnStore.h"

using namespace Firebird;

namespace db {
namespace {

constexpr unsigned kUtf8 = 4;
constexpr unsigned kOctets = 1;
constexpr std::size_t kStatementCacheSize = 64;

std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string Trim(const std::string& text) {
    auto begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) return {};
    auto end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

FieldType FieldTypeOf(unsigned sqlType, int subType, int scale) {
    switch (sqlType) {
        case SQL_TEXT:
        case SQL_VARYING: return FieldType::String;
        case SQL_SHORT: return scale < 0 ? FieldType::Decimal : FieldType::SmallInt;
        case SQL_LONG: return scale < 0 ? FieldType::Decimal : FieldType::Integer;
        case SQL_INT64: return scale < 0 ? FieldType::Decimal : FieldType::LargeInt;
        case SQL_FLOAT:
        case SQL_DOUBLE:
        case SQL_D_FLOAT: return FieldType::Float;
        case SQL_TIMESTAMP: return FieldType::DateTime;
        case SQL_TYPE_DATE: return FieldType::Date;
        case SQL_TYPE_TIME: return FieldType::Time;
        case SQL_BLOB: return subType == 1 ? FieldType::Memo : FieldType::Blob;
        case SQL_BOOLEAN: return FieldType::Boolean;
        default: return FieldType::Unknown;
    }
}

}  // namespace

AttachParams AttachParamsFromDefinition(const std::vector<std::string>& params) {
    std::string server, port, database, protocol;
    AttachParams result;
    result.charset = "UTF8";
    for (const std::string& line : params) {
        auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string name = Upper(Trim(line.substr(0, eq)));
        std::string value = line.substr(eq + 1);
        if (name == "SERVER") server = Trim(value);
        else if (name == "PORT") port = Trim(value);
        else if (name == "DATABASE") database = value;
        else if (name == "USER_NAME") result.user = value;
        else if (name == "PASSWORD") result.password = value;
        else if (name == "CHARACTERSET") result.charset = Trim(value);
        else if (name == "ROLENAME") result.role = value;
    }
    if (Trim(database).empty()) throw EConnectionError("The connection definition names no database");
    // No server: the embedded engine opens the file itself.
    if (server.empty()) result.connectString = database;
    else result.connectString = server + (port.empty() ? "" : "/" + port) + ":" + database;
    if (result.charset.empty()) result.charset = "UTF8";
    return result;
}

[[noreturn]] void RaiseDatabaseError(const FbException& error) {
    IStatus* status = error.getStatus();
    char buffer[2048];
    Master()->getUtilInterface()->formatStatus(buffer, sizeof buffer, status);
    const intptr_t* errors = status->getErrors();
    long code = (errors && errors[0] == isc_arg_gds) ? static_cast<long>(errors[1]) : 0;
    // Several codes can be chained; a lost attachment may hide behind the first one.
    for (const intptr_t* p = errors; p && *p != isc_arg_end;) {
        if (*p == isc_arg_gds) {
            long c = static_cast<long>(p[1]);
            EDatabaseError probe("", c);
            if (probe.IsConnectionLost()) { code = c; break; }
            p += 2;
        } else if (*p == isc_arg_cstring) {
            p += 3;
        } else {
            p += 2;
        }
    }
    std::string message(buffer);
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
    throw EDatabaseError(message, code);
}

PreparedStatement::PreparedStatement(IStatement* statement, ThrowStatusWrapper& status) : handle(statement) {
    type = statement->getType(&status);
    inMeta = statement->getInputMetadata(&status);
    outMeta = statement->getOutputMetadata(&status);
    inCount = inMeta->getCount(&status);
    outLength = outMeta->getMessageLength(&status);
    unsigned count = outMeta->getCount(&status);
    columns.resize(count);
    for (unsigned i = 0; i < count; ++i) {
        OutColumn& c = columns[i];
        c.name = outMeta->getAlias(&status, i);
        if (c.name.empty()) c.name = outMeta->getField(&status, i);
        std::string relation = outMeta->getRelation(&status, i);
        std::string field = outMeta->getField(&status, i);
        if (!relation.empty() && !field.empty()) c.origin = relation + "." + field;
        c.sqlType = outMeta->getType(&status, i) & ~1u;
        c.subType = outMeta->getSubType(&status, i);
        c.length = outMeta->getLength(&status, i);
        c.scale = outMeta->getScale(&status, i);
        c.charSet = outMeta->getCharSet(&status, i);
        c.nullable = outMeta->isNullable(&status, i);
        c.offset = outMeta->getOffset(&status, i);
        c.nullOffset = outMeta->getNullOffset(&status, i);
        c.fieldType = FieldTypeOf(c.sqlType, c.subType, c.scale);
        if (c.fieldType == FieldType::String) c.size = static_cast<int>(c.charSet == kUtf8 ? c.length / 4 : c.length);
        if (c.sqlType == SQL_TEXT || c.sqlType == SQL_VARYING) {
            if (c.charSet == kOctets) c.fieldType = FieldType::Blob;
        }
    }
}

PreparedStatement::~PreparedStatement() {
    if (inMeta) inMeta->release();
    if (outMeta) outMeta->release();
    if (handle) handle->release();   // frees the statement without a round trip error path
}

Attachment::Attachment(const AttachParams& params)
    : statusHandle_(Master()->getStatus()), status_(statusHandle_) {
    IXpbBuilder* dpb = nullptr;
    try {
        IUtil* util = Master()->getUtilInterface();
        dpb = util->getXpbBuilder(&status_, IXpbBuilder::DPB, nullptr, 0);
        if (!params.user.empty()) dpb->insertString(&status_, isc_dpb_user_name, params.user.c_str());
        if (!params.password.empty()) dpb->insertString(&status_, isc_dpb_password, params.password.c_str());
        if (!params.role.empty()) dpb->insertString(&status_, isc_dpb_sql_role_name, params.role.c_str());
        dpb->insertString(&status_, isc_dpb_lc_ctype, params.charset.c_str());
        IProvider* provider = Master()->getDispatcher();
        handle_ = provider->attachDatabase(&status_, params.connectString.c_str(), dpb->getBufferLength(&status_),
                                           dpb->getBuffer(&status_));
        provider->release();
        dpb->dispose();
    } catch (const FbException& e) {
        if (dpb) dpb->dispose();
        statusHandle_->dispose();
        RaiseDatabaseError(e);
    }
}

Attachment::~Attachment() {
    cache_.clear();
    lru_.clear();
    if (handle_) {
        try {
            if (explicit_) { explicit_->rollback(&status_); explicit_ = nullptr; }
        } catch (const FbException&) {
            if (explicit_) explicit_->release();
            explicit_ = nullptr;
        }
        try {
            handle_->detach(&status_);    // releases the interface on success
        } catch (const FbException&) {
            handle_->release();           // a broken attachment: just free it
        }
        handle_ = nullptr;
    }
    statusHandle_->dispose();
}

template <class F>
auto Attachment::Guard(F&& body) -> decltype(body()) {
    try {
        return body();
    } catch (const FbException& e) {
        try {
            RaiseDatabaseError(e);
        } catch (const EDatabaseError& error) {
            if (error.IsConnectionLost()) broken = true;
            throw;
        }
    }
}

std::shared_ptr<PreparedStatement> Attachment::Prepare(const std::string& sql) {
    auto found = cache_.find(sql);
    if (found != cache_.end()) {
        lru_.splice(lru_.begin(), lru_, found->second.second);
        return found->second.first;
    }
    ITransaction* transaction = current_ ? current_ : explicit_;
    bool own = transaction == nullptr;
    if (own) transaction = handle_->startTransaction(&status_, 0, nullptr);
    std::shared_ptr<PreparedStatement> prepared;
    try {
        IStatement* statement = handle_->prepare(&status_, transaction, 0, sql.c_str(), SQL_DIALECT_V6,
                                                 IStatement::PREPARE_PREFETCH_METADATA);
        prepared = std::make_shared<PreparedStatement>(statement, status_);
    } catch (...) {
        if (own) { try { transaction->rollback(&status_); } catch (const FbException&) { transaction->release(); } }
        throw;
    }
    if (own) transaction->commit(&status_);
    // DDL and transaction-control statements are not worth keeping.
    if (prepared->type != isc_info_sql_stmt_ddl) {
        lru_.push_front(sql);
        cache_.emplace(sql, std::make_pair(prepared, lru_.begin()));
        if (cache_.size() > kStatementCacheSize) {
            cache_.erase(lru_.back());
            lru_.pop_back();
        }
    }
    return prepared;
}

ITransaction* Attachment::Begin(bool readOnly) {
    if (explicit_) return explicit_;
    const unsigned char readTpb[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed, isc_tpb_rec_version,
                                     isc_tpb_nowait};
    const unsigned char writeTpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed,
                                      isc_tpb_rec_version, isc_tpb_wait};
    return readOnly ? handle_->startTransaction(&status_, sizeof readTpb, readTpb)
                    : handle_->startTransaction(&status_, sizeof writeTpb, writeTpb);
}

void Attachment::Finish(ITransaction* transaction, bool commit) {
    if (transaction == explicit_) return;
    if (commit) {
        transaction->commit(&status_);
    } else {
        try {
            transaction->rollback(&status_);
        } catch (const FbException&) {
            transaction->release();
        }
    }
}

namespace {

// Builds the input message of one parameter row. Each value is sent with its
// own type and the engine converts it to the parameter's; blobs are created
// first when the parameter is a blob.
class InputMessage {
public:
    InputMessage(IAttachment* attachment, ITransaction* transaction, ThrowStatusWrapper& status,
                 PreparedStatement& statement)
        : attachment_(attachment), transaction_(transaction), status_(status), statement_(statement) {}
    ~InputMessage() {
        if (meta_) meta_->release();
    }

    void Build(const std::vector<Value>& values) {
        if (values.size() != statement_.inCount)
            throw EDataSetError("The statement expects " + std::to_string(statement_.inCount) + " parameters, " +
                                std::to_string(values.size()) + " given");
        if (statement_.inCount == 0) return;
        IMetadataBuilder* builder = statement_.inMeta->getBuilder(&status_);
        try {
            for (unsigned i = 0; i < statement_.inCount; ++i) Describe(builder, i, values[i]);
            if (meta_) meta_->release();
            meta_ = builder->getMetadata(&status_);
            builder->release();
        } catch (...) {
            builder->release();
            throw;
        }
        buffer_.assign(meta_->getMessageLength(&status_), 0);
        for (unsigned i = 0; i < statement_.inCount; ++i) Store(i, values[i]);
    }

    IMessageMetadata* Meta() const { return meta_ ? meta_ : statement_.inMeta; }
    unsigned char* Buffer() { return buffer_.empty() ? nullptr : buffer_.data(); }

private:
    void Describe(IMetadataBuilder* b, unsigned i, const Value& v) {
        unsigned target = statement_.inMeta->getType(&status_, i) & ~1u;
        auto set = [&](unsigned type, unsigned length, int scale = 0, int subType = 0, unsigned charSet = 0) {
            b->setType(&status_, i, type | 1u);
            b->setSubType(&status_, i, subType);
            b->setLength(&status_, i, length);
            b->setScale(&status_, i, scale);
            b->setCharSet(&status_, i, charSet);
        };
        if (target == SQL_BLOB && !IsNull(v)) {
            set(SQL_BLOB, sizeof(ISC_QUAD), 0, statement_.inMeta->getSubType(&status_, i),
                statement_.inMeta->getCharSet(&status_, i));
            return;
        }
        std::visit(
            [&](const auto& x) {
                using T = std::decay_t<decltype(x)>;
                if constexpr (std::is_same_v<T, std::monostate>) {
                    // Null keeps the parameter's own type; only the null flag is set.
                    b->setType(&status_, i, target | 1u);
                } else if constexpr (std::is_same_v<T, bool>) {
                    set(SQL_BOOLEAN, 1);
                } else if constexpr (std::is_same_v<T, std::int32_t>) {
                    set(SQL_LONG, 4);
                } else if constexpr (std::is_same_v<T, std::int64_t>) {
                    set(SQL_INT64, 8);
                } else if constexpr (std::is_same_v<T, double>) {
                    set(SQL_DOUBLE, 8);
                } else if constexpr (std::is_same_v<T, Decimal>) {
                    set(SQL_INT64, 8, -x.scale);
                } else if constexpr (std::is_same_v<T, std::string>) {
                    if (x.size() > 32765) throw EDataSetError("A text parameter longer than 32765 bytes needs a blob parameter");
                    set(SQL_VARYING, static_cast<unsigned>(x.empty() ? 1 : x.size()), 0, 0, kUtf8);
                } else if constexpr (std::is_same_v<T, Blob>) {
                    if (x.bytes.size() > 32765) throw EDataSetError("A binary parameter longer than 32765 bytes needs a blob parameter");
                    set(SQL_VARYING, static_cast<unsigned>(x.bytes.empty() ? 1 : x.bytes.size()), 0, 0, kOctets);
                } else if constexpr (std::is_same_v<T, Date>) {
                    set(SQL_TYPE_DATE, 4);
                } else if constexpr (std::is_same_v<T, Time>) {
                    set(SQL_TYPE_TIME, 4);
                } else if constexpr (std::is_same_v<T, DateTime>) {
                    set(SQL_TIMESTAMP, 8);
                }
            },
            v);
    }

    void Store(unsigned i, const Value& v) {
        unsigned char* data = buffer_.data() + meta_->getOffset(&status_, i);
        auto* nullFlag = reinterpret_cast<short*>(buffer_.data() + meta_->getNullOffset(&status_, i));
        *nullFlag = IsNull(v) ? -1 : 0;
        if (IsNull(v)) return;
        unsigned type = meta_->getType(&status_, i) & ~1u;
        if (type == SQL_BLOB) {
            const std::string* bytes = nullptr;
            std::string text;
            if (auto* s = std::get_if<std::string>(&v)) bytes = s;
            else if (auto* blob = std::get_if<Blob>(&v)) bytes = &blob->bytes;
            else { text = ValueToText(v); bytes = &text; }
            ISC_QUAD id{};
            IBlob* blob = attachment_->createBlob(&status_, transaction_, &id, 0, nullptr);
            try {
                for (std::size_t pos = 0; pos < bytes->size(); pos += 32768) {
                    unsigned chunk = static_cast<unsigned>(std::min<std::size_t>(32768, bytes->size() - pos));
                    blob->putSegment(&status_, chunk, bytes->data() + pos);
                }
                blob->close(&status_);
            } catch (...) {
                blob->release();
                throw;
            }
            std::memcpy(data, &id, sizeof id);
            return;
        }
        std::visit(
            [&](const auto& x) {
                using T = std::decay_t<decltype(x)>;
                if constexpr (std::is_same_v<T, bool>) {
                    *data = x ? 1 : 0;
                } else if constexpr (std::is_same_v<T, std::int32_t>) {
                    std::memcpy(data, &x, 4);
                } else if constexpr (std::is_same_v<T, std::int64_t>) {
                    std::memcpy(data, &x, 8);
                } else if constexpr (std::is_same_v<T, double>) {
                    std::memcpy(data, &x, 8);
                } else if constexpr (std::is_same_v<T, Decimal>) {
                    std::memcpy(data, &x.unscaled, 8);
                } else if constexpr (std::is_same_v<T, std::string>) {
                    auto length = static_cast<unsigned short>(x.size());
                    std::memcpy(data, &length, 2);
                    std::memcpy(data + 2, x.data(), x.size());
                } else if constexpr (std::is_same_v<T, Blob>) {
                    auto length = static_cast<unsigned short>(x.bytes.size());
                    std::memcpy(data, &length, 2);
                    std::memcpy(data + 2, x.bytes.data(), x.bytes.size());
                } else if constexpr (std::is_same_v<T, Date>) {
                    auto days = static_cast<ISC_DATE>(DaysFromDate(x));
                    std::memcpy(data, &days, 4);
                } else if constexpr (std::is_same_v<T, Time>) {
                    auto ticks = static_cast<ISC_TIME>(TicksFromTime(x));
                    std::memcpy(data, &ticks, 4);
                } else if constexpr (std::is_same_v<T, DateTime>) {
                    ISC_TIMESTAMP ts{static_cast<ISC_DATE>(DaysFromDate(x.date)),
                                     static_cast<ISC_TIME>(TicksFromTime(x.time))};
                    std::memcpy(data, &ts, sizeof ts);
                }
            },
            v);
    }

    IAttachment* attachment_;
    ITransaction* transaction_;
    ThrowStatusWrapper& status_;
    PreparedStatement& statement_;
    IMessageMetadata* meta_ = nullptr;
    std::vector<unsigned char> buffer_;
};

}  // namespace

void Attachment::Select(const std::string& sql, const std::vector<Value>& params, RowReader& reader) {
    Guard([&] {
        lastUsed = std::chrono::steady_clock::now();
        ITransaction* transaction = Begin(true);
        current_ = transaction;
        try {
            auto prepared = Prepare(sql);
            if (prepared->columns.empty())
                throw EDataSetError("The statement returns no rows; run it with ExecSQL");
            InputMessage input(handle_, transaction, status_, *prepared);
            input.Build(params);
            reader.Columns(prepared->columns);
            std::vector<unsigned char> row(prepared->outLength);
            if (prepared->type == isc_info_sql_stmt_exec_procedure) {
                prepared->handle->execute(&status_, transaction, input.Meta(), input.Buffer(), prepared->outMeta,
                                          row.data());
                reader.Row(row.data());
            } else {
                IResultSet* cursor = prepared->handle->openCursor(&status_, transaction, input.Meta(), input.Buffer(),
                                                                  prepared->outMeta, 0);
                try {
                    while (cursor->fetchNext(&status_, row.data()) == IStatus::RESULT_OK) reader.Row(row.data());
                    cursor->close(&status_);
                } catch (...) {
                    cursor->release();
                    throw;
                }
            }
            current_ = nullptr;
            Finish(transaction, true);
        } catch (...) {
            current_ = nullptr;
            Finish(transaction, false);
            throw;
        }
    });
}

std::int64_t Attachment::Execute(const std::string& sql, const std::vector<std::vector<Value>>& paramRows) {
    return Guard([&] {
        lastUsed = std::chrono::steady_clock::now();
        ITransaction* transaction = Begin(false);
        current_ = transaction;
        std::int64_t affected = 0;
        try {
            auto prepared = Prepare(sql);
            InputMessage input(handle_, transaction, status_, *prepared);
            std::vector<unsigned char> out(prepared->outLength ? prepared->outLength : 1);
            for (const auto& row : paramRows) {
                input.Build(row);
                prepared->handle->execute(&status_, transaction, input.Meta(), input.Buffer(),
                                          prepared->columns.empty() ? nullptr : prepared->outMeta,
                                          prepared->columns.empty() ? nullptr : out.data());
                if (prepared->type == isc_info_sql_stmt_insert || prepared->type == isc_info_sql_stmt_update ||
                    prepared->type == isc_info_sql_stmt_delete || prepared->type == isc_info_sql_stmt_exec_procedure ||
                    prepared->type == isc_info_sql_stmt_select)
                    affected += static_cast<std::int64_t>(prepared->handle->getAffectedRecords(&status_));
            }
            current_ = nullptr;
            Finish(transaction, true);
        } catch (...) {
            current_ = nullptr;
            Finish(transaction, false);
            throw;
        }
        return affected;
    });
}

void Attachment::StartTransaction() {
    Guard([&] {
        if (explicit_) throw EDataSetError("A transaction is already active");
        const unsigned char tpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed, isc_tpb_rec_version,
                                     isc_tpb_wait};
        explicit_ = handle_->startTransaction(&status_, sizeof tpb, tpb);
    });
}

void Attachment::Commit() {
    Guard([&] {
        if (!explicit_) throw EDataSetError("No transaction is active");
        ITransaction* t = explicit_;
        explicit_ = nullptr;
        try {
            t->commit(&status_);
        } catch (const FbException&) {
            // The transaction stays open in the engine: roll it back.
            try { t->rollback(&status_); } catch (const FbException&) { t->release(); }
            throw;
        }
    });
}

void Attachment::Rollback() {
    Guard([&] {
        if (!explicit_) return;
        ITransaction* t = explicit_;
        explicit_ = nullptr;
        try { t->rollback(&status_); } catch (const FbException&) { t->release(); throw; }
    });
}

std::string Attachment::ReadBlob(const ISC_QUAD& id) {
    ISC_QUAD copy = id;
    std::string content;
    IBlob* blob = handle_->openBlob(&status_, current_ ? current_ : explicit_, &copy, 0, nullptr);
    try {
        char buffer[32768];
        for (;;) {
            unsigned length = 0;
            int result = blob->getSegment(&status_, sizeof buffer, buffer, &length);
            if (result == IStatus::RESULT_OK || result == IStatus::RESULT_SEGMENT) content.append(buffer, length);
            else break;
        }
        blob->close(&status_);
    } catch (...) {
        blob->release();
        throw;
    }
    return content;
}

}  // namespace db
