/*
 * Runs SQL on a Firebird database through the client's object interface: it attaches, prepares and
 * caches statements, packs parameter values into input messages and hands result rows to a reader
 * as raw message buffers. Statement calls pass through Guard, which turns engine exceptions into
 * EDatabaseError, and inside it through a timed wrapper that puts a watchdog on them. The calls of
 * one attachment share its status object, and current_ names the transaction that nested calls
 * such as Prepare and ReadBlob work in. While an explicit transaction is open, Begin hands it out
 * and Finish leaves it alone; otherwise a statement or cursor starts and ends its own.
 */
#include "platform/db/Attachment.h"

#include <cstring>
#include <type_traits>

#include <ibase.h>

#include "platform/base/Text.h"
#include "platform/db/ClientLibrary.h"
#include "platform/db/ArrayDml.h"
#include "platform/db/ColumnStore.h"
#include "platform/db/StatementWatchdog.h"

using namespace Firebird;

namespace db {
namespace {

// Character set ids as the engine reports them, the same numbers as in the table of ArrayDml.cpp.
constexpr unsigned kUtf8 = 4;
constexpr unsigned kOctets = 1;
constexpr std::size_t kStatementCacheSize = 64;

using corvexa::Trim;
using corvexa::Upper;

// Expects the type without its nullable bit. The engine gives scales as zero or negative: a
// numeric(9,2) column arrives as SQL_LONG with scale -2 and becomes Decimal, a plain integer has
// scale 0 and becomes Integer.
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

// Reads "NAME=value" lines; names match in any case, lines without "=" are skipped and the last of
// several equal names wins. Server, port and character set are trimmed, while path, user, password
// and role keep their blanks. SERVER=db1, PORT=3051 and DATABASE=/data/a.fdb give
// "db1/3051:/data/a.fdb".
AttachParams AttachParamsFromDefinition(const std::vector<std::string>& params) {
    std::string server, port, database, protocol;
    AttachParams result;
    result.charset = "UTF8";
    for (const std::string& line : params) {
        auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string name = Upper(Trim(line.substr(0, eq)));
        // Splits at the first "=", so a value such as a password may contain further ones.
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
    // An empty CHARACTERSET line has overwritten the default set at the top, so it is put back.
    if (result.charset.empty()) result.charset = "UTF8";
    return result;
}

// Formats the whole status into the message, then walks the status vector for the code to report.
// That is the first code of the vector, unless a later one tells of a lost connection: Guard
// decides by this code whether the attachment is broken.
[[noreturn]] void RaiseDatabaseError(const FbException& error) {
    IStatus* status = error.getStatus();
    char buffer[2048];
    Master()->getUtilInterface()->formatStatus(buffer, sizeof buffer, status);
    const intptr_t* errors = status->getErrors();
    long code = (errors && errors[0] == isc_arg_gds) ? static_cast<long>(errors[1]) : 0;
    // Several codes can be chained; a lost attachment may hide behind the first one.
    for (const intptr_t* p = errors; p && *p != isc_arg_end;) {
        // The vector is a run of tagged entries, most of them a tag and one value. A counted
        // string takes three elements (tag, length, pointer), so a step of two there would read
        // the pointer as the next tag.
        if (*p == isc_arg_gds) {
            long c = static_cast<long>(p[1]);
            // Built just to ask IsConnectionLost about this code; it is not thrown.
            EDatabaseError probe("", c);
            if (probe.IsConnectionLost()) { code = c; break; }
            p += 2;
        } else if (*p == isc_arg_cstring) {
            p += 3;
        } else {
            p += 2;
        }
    }
    const std::string message = corvexa::TrimRight(buffer);
    throw EDatabaseError(message, code);
}

// Takes over the caller's reference to the statement, which the destructor releases. The columns
// describe the output message: offset and nullOffset are byte positions in a row buffer of
// outLength bytes, the buffer that Select and SelectCursor pass to the reader.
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
        // The lowest bit of a type is its nullable flag. It is cleared here because FieldTypeOf
        // and the comparisons below expect the bare SQL_ constants.
        c.sqlType = outMeta->getType(&status, i) & ~1u;
        c.subType = outMeta->getSubType(&status, i);
        c.length = outMeta->getLength(&status, i);
        c.scale = outMeta->getScale(&status, i);
        c.charSet = outMeta->getCharSet(&status, i);
        c.nullable = outMeta->isNullable(&status, i);
        c.offset = outMeta->getOffset(&status, i);
        c.nullOffset = outMeta->getNullOffset(&status, i);
        c.fieldType = FieldTypeOf(c.sqlType, c.subType, c.scale);
        // The engine gives lengths in bytes and reserves four per UTF-8 character: a varchar(20)
        // reports 80 and gets size 20.
        if (c.fieldType == FieldType::String) c.size = static_cast<int>(c.charSet == kUtf8 ? c.length / 4 : c.length);
        if (c.sqlType == SQL_TEXT || c.sqlType == SQL_VARYING) {
            // Binary columns are reported as Blob although their data lies in the message itself
            // and not behind a blob id. This comes after the size is set, which depends on the
            // type still being String.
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
        // The path goes as UTF-8: folders such as "São José" must open.
        dpb->insertTag(&status_, isc_dpb_utf8_filename);
        // Empty credentials and roles are left out of the parameter block instead of being sent as
        // empty strings.
        if (!params.user.empty()) dpb->insertString(&status_, isc_dpb_user_name, params.user.c_str());
        if (!params.password.empty()) dpb->insertString(&status_, isc_dpb_password, params.password.c_str());
        if (!params.role.empty()) dpb->insertString(&status_, isc_dpb_sql_role_name, params.role.c_str());
        dpb->insertString(&status_, isc_dpb_lc_ctype, params.charset.c_str());
        UseUtf8CharacterTypesFor(params.connectString);
        IProvider* provider = Master()->getDispatcher();
        handle_ = provider->attachDatabase(&status_, params.connectString.c_str(), dpb->getBufferLength(&status_),
                                           dpb->getBuffer(&status_));
        provider->release();
        dpb->dispose();
    } catch (const FbException& e) {
        if (dpb) dpb->dispose();
        // A constructor that throws gets no destructor call, so the status object is disposed of
        // here. The inner try keeps it alive until the error has been turned into an
        // EDatabaseError, which then travels on.
        try {
            RaiseDatabaseError(e);
        } catch (...) {
            statusHandle_->dispose();
            throw;
        }
    }
    KeepEngineLoaded();
}

// The order matters: cached statements are released while their attachment still exists, then an
// open explicit transaction is rolled back, so its uncommitted work is lost, then the attachment
// is closed. The status object goes last because the calls before it report into it.
Attachment::~Attachment() {
    cache_.clear();
    lru_.clear();
    if (handle_) {
        try {
            // A rollback that succeeds also releases the interface, so release is called in the
            // failure branch alone; doing both would free it twice. Commit, detach, and the close
            // of blobs and cursors follow the same pattern throughout.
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

// Translates engine exceptions at the outer edge of a call. Other exceptions, such as
// EDataSetError or one thrown by a reader, pass unchanged. A lost connection also sets broken
// before the translated error goes on to the caller.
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

// Makes a round trip to the server. Any failure marks the attachment broken, even one whose code
// does not stand for a lost connection.
bool Attachment::Answers() noexcept {
    try {
        Guard([&] { handle_->ping(&status_); });
        return true;
    } catch (...) {
        broken = true;
        return false;
    }
}

void Attachment::RaiseTimeout(const StatementLimit& under) {
    const auto ms = under.limit.count();
    std::string text = std::to_string(ms / 1000);
    if (ms % 1000) {
        // Adding 1000 keeps the leading zeros of the fraction: 2050 ms leaves 50, which becomes
        // "1050", then "050", then "05", and the text reads "2.05". The loop below ends because a
        // remainder other than zero has a digit other than zero.
        std::string fraction = std::to_string(1000 + ms % 1000).substr(1);
        while (fraction.back() == '0') fraction.pop_back();
        text += "." + fraction;
    }
    throw EStatementTimeout("The query ran past the time limit of " + text + " s and was cancelled", isc_cancelled);
}

// Applies the attachment's current limit. Cursors keep a copy of their own and call TimedUnder
// directly.
template <class F>
auto Attachment::Timed(F&& body) -> decltype(body()) {
    return TimedUnder(limit, std::forward<F>(body));
}

// Runs a statement under a time limit: the watchdog cancels it at the
// deadline, and the cancellation surfaces as EStatementTimeout.
template <class F>
auto Attachment::TimedUnder(const StatementLimit& under, F&& body) -> decltype(body()) {
    // With neither a deadline nor a stop source there is nothing to watch for, and the body runs
    // without the watchdog.
    if (!under.set && !under.stop) return body();
    // A request that was stopped or has run out of time beforehand ends here and does not reach
    // the engine.
    if (under.stop) under.stop->ThrowIfRequested();
    if (under.set && std::chrono::steady_clock::now() >= under.deadline) RaiseTimeout(under);
    StatementWatchdog& watchdog = StatementWatchdog::Instance();
    // With a stop source alone the watch still needs a deadline, so it gets one that does not
    // come.
    const auto deadline = under.set ? under.deadline : std::chrono::steady_clock::time_point::max();
    const std::uint64_t ticket = watchdog.Watch(handle_, deadline, under.stop);
    // A statement that ends as the cancel is sent may leave the cancel pending
    // on the attachment, where it would hit the next call: it leaves the pool.
    auto finished = [&] {
        if (watchdog.Unwatch(ticket)) discard = true;
    };
    try {
        // A void result cannot be held in a variable, hence the two branches. In both, the watch
        // ends after the body and before the result is handed back.
        if constexpr (std::is_void_v<decltype(body())>) {
            body();
            finished();
        } else {
            auto result = body();
            finished();
            return result;
        }
    } catch (const FbException&) {
        // Unwatch tells whether a cancel was sent. If none was, the error is the statement's own
        // and goes on as it is; otherwise a stop request is reported first and a timeout if there
        // was no such request. This needs the engine's own exception, so Guard must stand outside
        // the timed call and not inside the body.
        if (!watchdog.Unwatch(ticket)) throw;
        if (under.stop) under.stop->ThrowIfRequested();
        RaiseTimeout(under);
    } catch (...) {
        // Reached by exceptions that do not come from the engine, for example from a row reader.
        // The watch has to end here too, or the watchdog could cancel a later statement on this
        // attachment.
        finished();
        throw;
    }
}

// Returns a statement from the cache, keyed by the exact SQL text, or prepares and stores it. lru_
// lists the texts with the latest used first, and each cache entry holds its place in that list.
// The result is shared, so a caller's statement survives when a later Prepare pushes it out of the
// cache.
std::shared_ptr<PreparedStatement> Attachment::Prepare(const std::string& sql) {
    auto found = cache_.find(sql);
    if (found != cache_.end()) {
        // Moving the node with splice keeps the iterator stored in the cache entry valid; erasing
        // and inserting the text would not.
        lru_.splice(lru_.begin(), lru_, found->second.second);
        return found->second.first;
    }
    std::shared_ptr<PreparedStatement> prepared = PrepareUncached(sql);
    // DDL and transaction-control statements are not worth keeping.
    if (prepared->type != isc_info_sql_stmt_ddl) {
        lru_.push_front(sql);
        cache_.emplace(sql, std::make_pair(prepared, lru_.begin()));
        // The 65th statement pushes out the one unused for longest. The new text already stands at
        // the front, so the back is an older one. The map entry goes first because its key is read
        // from the list node removed after it.
        if (cache_.size() > kStatementCacheSize) {
            cache_.erase(lru_.back());
            lru_.pop_back();
        }
    }
    return prepared;
}

// Preparing needs a transaction: the running one, else the explicit one, else a short one that
// ends before the return. The statement does not depend on that transaction and can be executed in
// another.
std::unique_ptr<PreparedStatement> Attachment::PrepareUncached(const std::string& sql) {
    ITransaction* transaction = current_ ? current_ : explicit_;
    bool own = transaction == nullptr;
    if (own) transaction = handle_->startTransaction(&status_, 0, nullptr);
    std::unique_ptr<PreparedStatement> prepared;
    try {
        IStatement* statement = handle_->prepare(&status_, transaction, 0, sql.c_str(), SQL_DIALECT_V6,
                                                 IStatement::PREPARE_PREFETCH_METADATA);
        prepared = std::make_unique<PreparedStatement>(statement, status_);
    } catch (...) {
        // The caller should see why the prepare failed, so an error of this rollback is swallowed
        // and the interface is just released.
        if (own) { try { transaction->rollback(&status_); } catch (const FbException&) { transaction->release(); } }
        throw;
    }
    if (own) transaction->commit(&status_);
    return prepared;
}

// An open explicit transaction is returned whatever readOnly says, so reads see its uncommitted
// changes. Otherwise both kinds read the latest committed record versions; the read transaction
// does not wait on a conflict, the writing one waits for the other transaction to end. Each Begin
// needs a matching Finish.
ITransaction* Attachment::Begin(bool readOnly) {
    if (explicit_) return explicit_;
    const unsigned char readTpb[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed, isc_tpb_rec_version,
                                     isc_tpb_nowait};
    const unsigned char writeTpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed,
                                      isc_tpb_rec_version, isc_tpb_wait};
    return readOnly ? handle_->startTransaction(&status_, sizeof readTpb, readTpb)
                    : handle_->startTransaction(&status_, sizeof writeTpb, writeTpb);
}

// Does nothing for the explicit transaction, which Commit or Rollback ends. A failing commit
// throws with the transaction still open, and the catch blocks of Select and Execute then call
// again with commit false. A failing rollback is swallowed, so it cannot hide the error that led
// to it.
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

// Builds the input messages of a statement for a set of parameter rows. Each
// parameter is sent in the type of its first non-null value (the engine
// converts it to the parameter's own type); texts get the longest length of
// the set, so one message layout serves every row. Blob parameters get a blob
// created from the value.
class InputMessage {
public:
    // Keeps references, so the objects passed in must outlive the message. Layout comes first,
    // then Fill for each row, then Meta and Buffer for the execution. Blobs are created in the
    // given transaction, which must be the one the statement runs in.
    InputMessage(IAttachment* attachment, ITransaction* transaction, ThrowStatusWrapper& status,
                 PreparedStatement& statement)
        : attachment_(attachment), transaction_(transaction), status_(status), statement_(statement) {}
    ~InputMessage() {
        if (meta_) meta_->release();
    }

    // Looks through the whole set before the message is described, because kinds, scales and
    // lengths hold for all its rows. Rows with a wrong number of values are refused before
    // anything is sent.
    void Layout(const std::vector<std::vector<Value>>& rows) {
        const unsigned count = statement_.inCount;
        for (const auto& row : rows)
            if (row.size() != count)
                throw EDataSetError("The statement expects " + std::to_string(count) + " parameters, " +
                                    std::to_string(row.size()) + " given");
        // Without parameters meta_ stays null and the buffer empty; Meta then falls back to the
        // statement's own metadata and Buffer gives nullptr.
        if (count == 0) return;
        // A kind is the index of the alternative a Value holds, 0 being null. Lengths start at 1,
        // so a parameter whose texts are all empty still gets a varchar of one byte.
        kinds_.assign(count, 0);
        scales_.assign(count, 0);
        lengths_.assign(count, 1);
        for (unsigned i = 0; i < count; ++i) {
            for (const auto& row : rows) {
                const Value& v = row[i];
                if (db::IsNull(v)) continue;
                if (kinds_[i] == 0) {
                    kinds_[i] = v.index();
                    if (auto* d = std::get_if<Decimal>(&v)) scales_[i] = d->scale;
                }
                std::size_t length = 0;
                if (auto* s = std::get_if<std::string>(&v)) length = s->size();
                else if (auto* b = std::get_if<Blob>(&v)) length = b->bytes.size();
                else if (kinds_[i] == 6 || kinds_[i] == 7) length = ValueToText(v).size();
                lengths_[i] = std::max(lengths_[i], length);
            }
        }
        IMetadataBuilder* builder = statement_.inMeta->getBuilder(&status_);
        try {
            for (unsigned i = 0; i < count; ++i) Describe(builder, i);
            meta_ = builder->getMetadata(&status_);
            builder->release();
        } catch (...) {
            builder->release();
            throw;
        }
        // The engine decides where each value lies, so size and offsets are read back from the
        // finished metadata and not computed here.
        buffer_.assign(meta_->getMessageLength(&status_), 0);
        offsets_.resize(count);
        nullOffsets_.resize(count);
        types_.resize(count);
        for (unsigned i = 0; i < count; ++i) {
            offsets_[i] = meta_->getOffset(&status_, i);
            nullOffsets_[i] = meta_->getNullOffset(&status_, i);
            types_[i] = meta_->getType(&status_, i) & ~1u;
        }
    }

    // Overwrites the one buffer, so a row must be executed before the next is filled in. The row
    // has to come from the set given to Layout: the buffer was sized for that set's longest values
    // and Store does not check again.
    void Fill(const std::vector<Value>& row) {
        for (unsigned i = 0; i < statement_.inCount; ++i) Store(i, row[i]);
    }

    IMessageMetadata* Meta() const { return meta_ ? meta_ : statement_.inMeta; }
    unsigned char* Buffer() { return buffer_.empty() ? nullptr : buffer_.data(); }

private:
    // The position in this table is the index of the alternative in Value. The case numbers in
    // Describe and Store count the same way, so a change to the order or number of alternatives
    // must be made in all three.
    static FieldType TypeOfKind(std::size_t kind) {
        static const FieldType types[] = {FieldType::Unknown, FieldType::Boolean, FieldType::Integer,
                                          FieldType::LargeInt, FieldType::Float,  FieldType::Decimal,
                                          FieldType::String,  FieldType::Blob,    FieldType::Date,
                                          FieldType::Time,    FieldType::DateTime};
        return types[kind];
    }

    // Sets type, length and scale of one parameter in the builder, which starts as a copy of the
    // statement's own input metadata. The added lowest bit makes the parameter nullable, since any
    // row may hold a null for it.
    void Describe(IMetadataBuilder* b, unsigned i) {
        unsigned target = statement_.inMeta->getType(&status_, i) & ~1u;
        auto set = [&](unsigned type, unsigned length, int scale = 0, int subType = 0, unsigned charSet = 0) {
            b->setType(&status_, i, type | 1u);
            b->setSubType(&status_, i, subType);
            b->setLength(&status_, i, length);
            b->setScale(&status_, i, scale);
            b->setCharSet(&status_, i, charSet);
        };
        if (kinds_[i] == 0) {
            // Only nulls: the parameter's own type, only the null flag is set.
            b->setType(&status_, i, target | 1u);
            return;
        }
        // The message carries just the eight-byte id of a blob that Store creates, whatever kind
        // the value is. Returning here also keeps long values clear of the varchar limit below.
        if (target == SQL_BLOB) {
            set(SQL_BLOB, sizeof(ISC_QUAD), 0, statement_.inMeta->getSubType(&status_, i),
                statement_.inMeta->getCharSet(&status_, i));
            return;
        }
        switch (kinds_[i]) {
            case 1: set(SQL_BOOLEAN, 1); break;
            case 2: set(SQL_LONG, 4); break;
            case 3: set(SQL_INT64, 8); break;
            case 4: set(SQL_DOUBLE, 8); break;
            // A Decimal counts its decimals as a positive number, the engine as a negative scale:
            // 12.34 is sent as the integer 1234 with scale -2.
            case 5: set(SQL_INT64, 8, -scales_[i]); break;
            case 6:
            case 7:
                if (lengths_[i] > 32765)
                    throw EDataSetError("A parameter value longer than 32765 bytes needs a blob parameter");
                set(SQL_VARYING, static_cast<unsigned>(lengths_[i]), 0, 0, kinds_[i] == 6 ? kUtf8 : kOctets);
                break;
            case 8: set(SQL_TYPE_DATE, 4); break;
            case 9: set(SQL_TYPE_TIME, 4); break;
            case 10: set(SQL_TIMESTAMP, 8); break;
            default: break;
        }
    }

    void Store(unsigned i, const Value& original) {
        unsigned char* data = buffer_.data() + offsets_[i];
        auto* nullFlag = reinterpret_cast<short*>(buffer_.data() + nullOffsets_[i]);
        *nullFlag = db::IsNull(original) ? -1 : 0;
        // The data bytes may still hold the previous row's value; with the flag at -1 the engine
        // does not look at them.
        if (db::IsNull(original)) return;
        if (types_[i] == SQL_BLOB) {
            std::string text;
            const std::string* bytes = nullptr;
            if (auto* s = std::get_if<std::string>(&original)) bytes = s;
            else if (auto* blob = std::get_if<Blob>(&original)) bytes = &blob->bytes;
            else { text = ValueToText(original); bytes = &text; }
            ISC_QUAD id{};
            IBlob* blob = attachment_->createBlob(&status_, transaction_, &id, 0, nullptr);
            try {
                // A segment's length is a 16-bit number, so the content goes in pieces: 70000
                // bytes are sent as 32768, 32768 and 4464. An empty value sends no segment and
                // gives an empty blob.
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
        // A value of another kind than the set's first one is converted to it.
        Value converted;
        // Points at the caller's value or at the local converted one, which is declared outside
        // the branch so that it lives until the copy below.
        const Value* v = &original;
        if (original.index() != kinds_[i]) {
            converted = ConvertValue(original, TypeOfKind(kinds_[i]), scales_[i]);
            v = &converted;
        }
        switch (kinds_[i]) {
            case 1: *data = std::get<bool>(*v) ? 1 : 0; break;
            case 2: std::memcpy(data, &std::get<std::int32_t>(*v), 4); break;
            case 3: std::memcpy(data, &std::get<std::int64_t>(*v), 8); break;
            case 4: std::memcpy(data, &std::get<double>(*v), 8); break;
            case 5: {
                Decimal d = std::get<Decimal>(*v);
                // Values of the same kind can still differ in scale, and the message has one scale
                // per parameter. With a set scale of 2, a value of 1.5 stored as 15 has to be sent
                // as 150.
                if (d.scale != scales_[i]) d = std::get<Decimal>(ConvertValue(*v, FieldType::Decimal, scales_[i]));
                std::memcpy(data, &d.unscaled, 8);
                break;
            }
            case 6:
            case 7: {
                const std::string& bytes = kinds_[i] == 6 ? std::get<std::string>(*v) : std::get<Blob>(*v).bytes;
                // A varchar in a message is a two-byte length followed by its bytes. The cast
                // loses nothing because Describe refuses lengths above 32765.
                auto length = static_cast<unsigned short>(bytes.size());
                std::memcpy(data, &length, 2);
                std::memcpy(data + 2, bytes.data(), bytes.size());
                break;
            }
            case 8: {
                auto days = static_cast<ISC_DATE>(DaysFromDate(std::get<Date>(*v)));
                std::memcpy(data, &days, 4);
                break;
            }
            case 9: {
                auto ticks = static_cast<ISC_TIME>(TicksFromTime(std::get<Time>(*v)));
                std::memcpy(data, &ticks, 4);
                break;
            }
            case 10: {
                const auto& dt = std::get<DateTime>(*v);
                ISC_TIMESTAMP ts{static_cast<ISC_DATE>(DaysFromDate(dt.date)), static_cast<ISC_TIME>(TicksFromTime(dt.time))};
                std::memcpy(data, &ts, sizeof ts);
                break;
            }
            default: break;
        }
    }

    IAttachment* attachment_;
    ITransaction* transaction_;
    ThrowStatusWrapper& status_;
    PreparedStatement& statement_;
    // Owned and released by the destructor; null until Layout has built it.
    IMessageMetadata* meta_ = nullptr;
    std::vector<unsigned char> buffer_;
    // This and the vectors below have one entry per parameter, in the order of the statement.
    std::vector<std::size_t> kinds_;
    std::vector<int> scales_;
    std::vector<std::size_t> lengths_;
    std::vector<unsigned> offsets_, nullOffsets_, types_;
};

}  // namespace

// Runs a query to its end and gives the reader the columns once, then each row. The transaction is
// finished after the last row, so the reader can fetch blobs from within Row. An exception, the
// reader's own included, rolls back a transaction that was started here.
void Attachment::Select(const std::string& sql, const std::vector<Value>& params, RowReader& reader) {
    Guard([&] { Timed([&] {
        lastUsed = std::chrono::steady_clock::now();
        ITransaction* transaction = Begin(true);
        // Prepare and ReadBlob pick their transaction up from here. It is cleared before Finish on
        // both ways out, so that no later call uses an ended transaction.
        current_ = transaction;
        try {
            auto prepared = Prepare(sql);
            if (prepared->columns.empty())
                throw EDataSetError("The statement returns no rows; run it with ExecSQL");
            InputMessage input(handle_, transaction, status_, *prepared);
            std::vector<std::vector<Value>> rows{params};
            input.Layout(rows);
            input.Fill(params);
            reader.Columns(prepared->columns);
            // One buffer serves all rows and each fetch overwrites it, so a reader must take what
            // it needs before Row returns.
            std::vector<unsigned char> row(prepared->outLength);
            // A procedure call gives its single row as the output of execute, without a cursor.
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
    }); });
}

// Starts a query whose rows are collected later by Fetch. The transaction is handed to the cursor
// before anything else can fail, so dropping the cursor cleans up whatever had been opened by
// then.
std::unique_ptr<SelectCursor> Attachment::OpenCursor(const std::string& sql, const std::vector<Value>& params) {
    std::unique_ptr<SelectCursor> cursor(new SelectCursor(*this));
    // A copy, so a limit set on the attachment later does not change this cursor's.
    cursor->limit_ = limit;
    Guard([&] { TimedUnder(cursor->limit_, [&] {
        lastUsed = std::chrono::steady_clock::now();
        ITransaction* transaction = Begin(true);
        cursor->transaction_ = transaction;
        ITransaction* outer = current_;
        current_ = transaction;
        try {
            // The cursor gets a statement of its own. A cached one would also be handed to a
            // Select or Execute with the same text while this cursor is still reading from it.
            cursor->statement_ = PrepareUncached(sql);
            PreparedStatement& prepared = *cursor->statement_;
            if (prepared.columns.empty()) throw EDataSetError("The statement returns no rows; run it with ExecSQL");
            InputMessage input(handle_, transaction, status_, prepared);
            std::vector<std::vector<Value>> rows{params};
            input.Layout(rows);
            input.Fill(params);
            cursor->row_.resize(prepared.outLength);
            if (prepared.type == isc_info_sql_stmt_exec_procedure) {
                prepared.handle->execute(&status_, transaction, input.Meta(), input.Buffer(), prepared.outMeta,
                                         cursor->row_.data());
                cursor->singleRow_ = true;
            } else {
                cursor->cursor_ = prepared.handle->openCursor(&status_, transaction, input.Meta(), input.Buffer(),
                                                              prepared.outMeta, 0);
            }
            // Puts back what was there before instead of clearing it, since a cursor may be opened
            // while another call has its transaction in current_.
            current_ = outer;
        } catch (...) {
            current_ = outer;
            throw;   // the cursor's destructor rolls the transaction back
        }
    }); });
    cursor->idleSince_ = std::chrono::steady_clock::now();
    return cursor;
}

// A cursor dropped before its end rolls back its own transaction. It works through its attachment,
// which therefore has to outlive it.
SelectCursor::~SelectCursor() { Finish(false); }

// Ends cursor, statement and transaction in that order, each depending on the next. Repeated calls
// do nothing, so Fetch may finish the cursor and the destructor call again. Errors do not leave
// this method, not even that of a failed commit.
void SelectCursor::Finish(bool commit) noexcept {
    if (finished_ && !transaction_) return;
    finished_ = true;
    Attachment& a = attachment_;
    if (cursor_) {
        try {
            // Closing asks the engine and can fail; on the rollback path the interface is simply
            // released.
            if (commit) cursor_->close(&a.status_);
            else cursor_->release();
        } catch (const FbException&) {
            cursor_->release();
        }
        cursor_ = nullptr;
    }
    statement_.reset();
    if (transaction_) {
        ITransaction* transaction = transaction_;
        transaction_ = nullptr;
        try {
            a.Finish(transaction, commit);
        } catch (const FbException&) {
            // Reached when a commit fails. The explicit transaction belongs to the attachment and
            // must not be released here.
            if (transaction != a.explicit_) transaction->release();
        }
    }
}

// Gives the reader up to maxRows further rows and returns how many there were; 0 once the cursor
// has finished. An exception, from the engine or the reader, finishes the cursor, so it cannot be
// resumed.
std::size_t SelectCursor::Fetch(RowReader& reader, std::size_t maxRows) {
    if (finished_) return 0;
    Attachment& a = attachment_;
    // The time the caller spent between two fetches does not count against the limit. With 10 s
    // allowed, 4 s used and a pause of 60 s, the deadline moves on by 60 s and 6 s remain.
    if (limit_.set) limit_.deadline += std::chrono::steady_clock::now() - idleSince_;
    std::size_t fetched = 0;
    try {
        a.Guard([&] { a.TimedUnder(limit_, [&] {
            a.lastUsed = std::chrono::steady_clock::now();
            ITransaction* outer = a.current_;
            a.current_ = transaction_;   // blobs of the rows are read in the cursor's transaction
            try {
                // The row of a procedure call has been in row_ since OpenCursor, so there is
                // nothing to fetch.
                if (fetched == 0 && singleRow_) {
                    reader.Row(row_.data());
                    fetched = 1;
                } else {
                    while (fetched < maxRows && cursor_->fetchNext(&a.status_, row_.data()) == IStatus::RESULT_OK) {
                        reader.Row(row_.data());
                        ++fetched;
                    }
                }
                a.current_ = outer;
            } catch (...) {
                a.current_ = outer;
                throw;
            }
        }); });
    } catch (...) {
        Finish(false);
        throw;
    }
    // Fewer rows than asked for means the result is exhausted, and the transaction is committed at
    // once. An exact fit leaves the cursor open: 200 rows read by hundreds take a third call,
    // which returns 0 and finishes.
    if (singleRow_ || fetched < maxRows) Finish(true);
    idleSince_ = std::chrono::steady_clock::now();
    return fetched;
}

// Prepares without executing and returns a copy of the columns, which is empty for a statement
// that gives no rows. The statement stays in the cache for a later Select or Execute.
std::vector<OutColumn> Attachment::Describe(const std::string& sql) {
    return Guard([&] { return Timed([&] {
        lastUsed = std::chrono::steady_clock::now();
        return Prepare(sql)->columns;
    }); });
}

// Executes the statement once per parameter row and returns the sum of affected records. All rows
// share one transaction, so without an explicit one a failing row undoes those before it. An empty
// set executes nothing: a statement without parameters needs one empty row.
std::int64_t Attachment::Execute(const std::string& sql, const std::vector<std::vector<Value>>& paramRows) {
    return Guard([&] { return Timed([&] {
        lastUsed = std::chrono::steady_clock::now();
        ITransaction* transaction = Begin(false);
        current_ = transaction;
        std::int64_t affected = 0;
        try {
            auto prepared = Prepare(sql);
            // False means that no row has been executed yet, so the loop below can start from the
            // first one.
            if (ExecuteInBlocks(sql, *prepared, paramRows, transaction, affected)) {
                current_ = nullptr;
                Finish(transaction, true);
                return affected;
            }
            InputMessage input(handle_, transaction, status_, *prepared);
            input.Layout(paramRows);
            // Receives the values a statement returns, for example through a RETURNING clause;
            // they are not passed on.
            std::vector<unsigned char> out(prepared->outLength ? prepared->outLength : 1);
            for (const auto& row : paramRows) {
                input.Fill(row);
                prepared->handle->execute(&status_, transaction, input.Meta(), input.Buffer(),
                                          prepared->columns.empty() ? nullptr : prepared->outMeta,
                                          prepared->columns.empty() ? nullptr : out.data());
                // Other statement types, such as DDL, are not asked for a record count and add
                // nothing.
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
    }); });
}

// Uses the same options as a writing transaction from Begin. Until Commit or Rollback, the
// statements of this attachment run in it, queries and cursors included.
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
        // Cleared before the commit is tried, so the attachment is ready for a new transaction
        // whatever the outcome. If the commit fails, its error is the one reported, not one from
        // the rollback after it.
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
        // Without an active transaction this does nothing, whereas Commit throws.
        if (!explicit_) return;
        ITransaction* t = explicit_;
        explicit_ = nullptr;
        try { t->rollback(&status_); } catch (const FbException&) { t->release(); throw; }
    });
}

// Reads a whole blob in the running transaction or else the explicit one; one of them must be
// open. There is no Guard here: an engine exception goes up as it is to the caller, which in
// Select and Fetch is already guarded and timed.
std::string Attachment::ReadBlob(const ISC_QUAD& id) {
    ISC_QUAD copy = id;
    std::string content;
    IBlob* blob = handle_->openBlob(&status_, current_ ? current_ : explicit_, &copy, 0, nullptr);
    try {
        char buffer[32768];
        for (;;) {
            unsigned length = 0;
            int result = blob->getSegment(&status_, sizeof buffer, buffer, &length);
            // RESULT_SEGMENT says that the segment is longer than the buffer and continues with
            // the next call, so those bytes belong to the content as well. Any other result ends
            // the loop.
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

// ------------------------------------------------------------ array DML

bool Attachment::ExecuteInBlocks(const std::string& sql, const PreparedStatement& statement,
                                 const std::vector<std::vector<Value>>& paramRows, ITransaction* transaction,
                                 std::int64_t& affected) {
    // Sends many rows with one call per group. Each return of false comes before the first
    // execution, leaving the rows to Execute's loop. Statements that return columns are left out,
    // because the block's one output row is its count, and fewer than two rows would gain nothing.
    const bool dml = statement.type == isc_info_sql_stmt_insert || statement.type == isc_info_sql_stmt_update ||
                     statement.type == isc_info_sql_stmt_delete;
    if (!dml || !statement.columns.empty() || statement.inCount == 0 || paramRows.size() < 2) return false;
    for (const auto& row : paramRows)
        if (row.size() != statement.inCount) return false;   // the row loop reports the mismatch

    std::vector<BlockParameter> parameters(statement.inCount);
    for (unsigned i = 0; i < statement.inCount; ++i) {
        BlockParameter& p = parameters[i];
        p.sqlType = statement.inMeta->getType(&status_, i) & ~1u;
        p.scale = statement.inMeta->getScale(&status_, i);
        p.charSet = statement.inMeta->getCharSet(&status_, i);
        for (const auto& row : paramRows) {
            const Value& v = row[i];
            if (db::IsNull(v)) continue;
            // Lengths are counted in characters because the block declares varchar(n) in
            // characters: "São" counts 3, though it has 4 bytes. Numbers and dates count with
            // their written form, in case the parameter is a text.
            const std::string* text = std::get_if<std::string>(&v);
            const std::string converted = text ? std::string() : ValueToText(v);
            p.longestText = std::max(p.longestText, Utf8Length(text ? *text : converted));
        }
    }
    auto plan = PlanBlocks(sql, parameters, paramRows.size());
    if (!plan) return false;

    // The first group finds out whether the engine takes a block that large:
    // a statement with sub-selects uses more of its contexts per repetition.
    for (;;) {
        try {
            // The prepared block goes into the cache, where the loop below finds it for its first
            // group.
            Prepare(BlockSql(*plan, std::min(plan->rowsPerBlock, paramRows.size())));
            break;
        } catch (const FbException&) {
            // Halving 200 again and again gives 100, 50, 25, 12, 6 and 3; if a block of 3 is
            // refused as well, the rows go one by one.
            if (plan->rowsPerBlock < 4) return false;
            plan->rowsPerBlock /= 2;
        }
    }
    std::vector<Value> flat;
    for (std::size_t first = 0; first < paramRows.size(); first += plan->rowsPerBlock) {
        // 450 rows at 200 per block make groups of 200, 200 and 50. The last has a text of its
        // own, so one call needs at most two different blocks.
        const std::size_t count = std::min(plan->rowsPerBlock, paramRows.size() - first);
        auto prepared = Prepare(BlockSql(*plan, count));
        flat.clear();
        flat.reserve(count * statement.inCount);
        // The rows are laid end to end, matching the order in which BlockSql declares its
        // parameters: p0_0, p0_1, p1_0, p1_1 and so on.
        for (std::size_t r = first; r < first + count; ++r) flat.insert(flat.end(), paramRows[r].begin(), paramRows[r].end());
        InputMessage input(handle_, transaction, status_, *prepared);
        // The group counts as a single row of many parameters, so each value keeps its own kind
        // and length, unlike in Execute's loop, where a column shares them.
        input.Layout({flat});
        input.Fill(flat);
        // The block answers one row: the rows its statements touched.
        std::vector<unsigned char> out(prepared->outLength);
        IResultSet* cursor =
            prepared->handle->openCursor(&status_, transaction, input.Meta(), input.Buffer(), prepared->outMeta, 0);
        int fetched = IStatus::RESULT_NO_DATA;
        try {
            fetched = cursor->fetchNext(&status_, out.data());
            cursor->close(&status_);
        } catch (...) {
            cursor->release();
            throw;
        }
        const OutColumn& counted = prepared->columns.at(0);
        std::int64_t rows = 0;
        // Without a row, or with a null in it, the group adds 0 instead of whatever lies in the
        // buffer.
        if (fetched == IStatus::RESULT_OK && *reinterpret_cast<const short*>(out.data() + counted.nullOffset) == 0)
            std::memcpy(&rows, out.data() + counted.offset, sizeof rows);
        affected += rows;
    }
    return true;
}

}  // namespace db
