/*
 * Sorts engine error codes into those meaning the connection is gone or cannot be made, and all
 * others; code 0 counts as not lost.
 */
#include "platform/db/Errors.h"

#include <ibase.h>

namespace db {

bool EDatabaseError::IsConnectionLost() const noexcept {
    switch (code_) {
        case isc_network_error:
        case isc_net_read_err:
        case isc_net_write_err:
        case isc_lost_db_connection:
        case isc_conn_lost:
        case isc_shutdown:
        case isc_att_shutdown:
        case isc_net_connect_err:
            return true;
        default:
            return false;
    }
}

}  // namespace db
