#pragma once
// Loads a REST answer's JSON body into an in-memory table: a body that
// starts (after blanks) with "{" gives one record, one that starts with "["
// one record per object element; any other body loads nothing. A field takes
// the member named like it in lower case, else the member named exactly like
// it; a binary field receives the Base64-decoded text of a string member.
#include "platform/db/MemTable.h"
#include "platform/http/RestClient.h"

namespace http {

// Empties `table` (keeping its field definitions) and loads `response`'s body;
// answers the number of records loaded. A body that starts like JSON but is
// not valid JSON raises ERESTInvalidJSON; a binary member that is not Base64
// raises ERESTClientError.
std::size_t LoadJSONIntoDataSet(const RestResponse& response, db::MemTable& table);

}  // namespace http
