#pragma once
// The generated demo's rows for the follow-up lists and the pending-signature
// notification: signature requests still available on processes in motion
// (some with two recipients) and audit-log rows of every action code.
#include <cstdint>

namespace db {
class Connection;
}

namespace demo {

// Answers the number of pending signature requests added.
std::int64_t AddFollowupRows(db::Connection& connection);

}  // namespace demo
