/*
 * Creates and drops database files through the Firebird client interface, and cuts SQL scripts
 * into single statements. Both database operations run inside one shared helper that builds the
 * parameter block, hands it to a callback and releases the handles, so a callback adds its own
 * tags before it reads the buffer. The script splitter is separate: it touches no database and
 * makes one pass over the text.
 */
#include "platform/db/Database.h"

#include <cctype>

#include <firebird/Interface.h>
#include <ibase.h>

#include "platform/base/Text.h"
#include "platform/db/Attachment.h"
#include "platform/db/ClientLibrary.h"

using namespace Firebird;

namespace db {
namespace {

template <class F>
void WithAttachParams(const std::vector<std::string>& params, F&& body) {
    // The definition is parsed before any Firebird handle is taken, so bad parameters that throw
    // here leave nothing to release.
    AttachParams attach = AttachParamsFromDefinition(params);
    IStatus* statusHandle = Master()->getStatus();
    ThrowStatusWrapper status(statusHandle);
    IXpbBuilder* dpb = nullptr;
    IProvider* provider = Master()->getDispatcher();
    try {
        dpb = Master()->getUtilInterface()->getXpbBuilder(&status, IXpbBuilder::DPB, nullptr, 0);
        dpb->insertTag(&status, isc_dpb_utf8_filename);   // paths may hold accents
        if (!attach.user.empty()) dpb->insertString(&status, isc_dpb_user_name, attach.user.c_str());
        if (!attach.password.empty()) dpb->insertString(&status, isc_dpb_password, attach.password.c_str());
        dpb->insertString(&status, isc_dpb_lc_ctype, attach.charset.c_str());
        UseUtf8CharacterTypesFor(attach.connectString);
        body(status, provider, dpb, attach);
        dpb->dispose();
        provider->release();
        statusHandle->dispose();
    } catch (const FbException& e) {
        // The builder is still null when getXpbBuilder itself failed.
        if (dpb) dpb->dispose();
        provider->release();
        try {
            RaiseDatabaseError(e);
        } catch (...) {
            // The status is disposed only once RaiseDatabaseError has thrown, so it stays alive
            // while the error is translated.
            statusHandle->dispose();
            throw;
        }
    }
}

}  // namespace

void CreateDatabase(const std::vector<std::string>& params, int pageSize, bool forcedWrites) {
    WithAttachParams(params, [&](ThrowStatusWrapper& status, IProvider* provider, IXpbBuilder* dpb,
                                 const AttachParams& attach) {
        dpb->insertInt(&status, isc_dpb_sql_dialect, 3);
        dpb->insertInt(&status, isc_dpb_page_size, pageSize);
        // Default character set of the new database, separate from the connection's own set in
        // isc_dpb_lc_ctype.
        dpb->insertString(&status, isc_dpb_set_db_charset, "UTF8");
        dpb->insertInt(&status, isc_dpb_force_write, forcedWrites ? 1 : 0);
        IAttachment* attachment = provider->createDatabase(&status, attach.connectString.c_str(),
                                                           dpb->getBufferLength(&status), dpb->getBuffer(&status));
        attachment->detach(&status);
    });
}

void DropDatabase(const std::vector<std::string>& params) {
    WithAttachParams(params, [&](ThrowStatusWrapper& status, IProvider* provider, IXpbBuilder* dpb,
                                 const AttachParams& attach) {
        IAttachment* attachment = provider->attachDatabase(&status, attach.connectString.c_str(),
                                                           dpb->getBufferLength(&status), dpb->getBuffer(&status));
        try {
            attachment->dropDatabase(&status);
        } catch (...) {
            // A successful drop consumes the attachment, so it is released here only on failure.
            attachment->release();
            throw;
        }
    });
}

// With "SET TERM ^; A; B^ SET TERM ;^" the first flush switches the terminator to "^", "A; B"
// comes out as one statement, and the last flush restores ";".
std::vector<std::string> SplitScript(const std::string& script) {
    std::vector<std::string> statements;
    std::string terminator = ";";
    std::string current;
    const std::size_t n = script.size();
    auto flush = [&] {
        const std::string statement = corvexa::Trim(current);
        if (!statement.empty()) {
            if (corvexa::StartsWithIgnoringCase(statement, "SET TERM")) {
                // "SET TERM ^" (the old terminator already stripped): the new one.
                const std::string rest = corvexa::Trim(std::string_view(statement).substr(8));
                // The terminator must never become empty: an empty one would match at every
                // position and the scan would not advance.
                if (!rest.empty()) terminator = rest;
            } else {
                statements.push_back(statement);
            }
        }
        current.clear();
    };
    for (std::size_t i = 0; i < n;) {
        char c = script[i];
        if (c == '\'' || c == '"') {
            // A doubled quote is stepped over as a pair, so 'a'';b' stays one literal and its
            // semicolon ends nothing. An unclosed literal runs to the end of the script.
            std::size_t j = i + 1;
            while (j < n && !(script[j] == c && (j + 1 >= n || script[j + 1] != c))) j += (script[j] == c) ? 2 : 1;
            std::size_t end = j < n ? j + 1 : n;
            current.append(script, i, end - i);
            i = end;
        } else if (c == '-' && i + 1 < n && script[i + 1] == '-') {
            std::size_t end = script.find('\n', i);
            // The newline itself is kept, so words on either side of the comment stay apart.
            i = end == std::string::npos ? n : end;   // comments are dropped
        } else if (c == '/' && i + 1 < n && script[i + 1] == '*') {
            std::size_t end = script.find("*/", i + 2);
            i = end == std::string::npos ? n : end + 2;
        } else if (script.compare(i, terminator.size(), terminator) == 0) {
            flush();
            i += terminator.size();
        } else {
            current += c;
            ++i;
        }
    }
    // The last statement may lack a terminator.
    flush();
    return statements;
}

}  // namespace db
