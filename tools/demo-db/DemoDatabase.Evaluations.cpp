// What the evaluation reports read beside the generator's ratings: the time
// each service-charter rating was given, spread over the generated three
// years (from 2022-01-03, in office hours), in the database itself.
#include "DemoDatabase.h"

#include "platform/db/Connection.h"

namespace demo {

void AddEvaluationRows(db::Connection& connection) {
    connection.ExecSQL(
        "update DOC_CARTASERVICO_NOTA set DTA_INC_CAN = "
        "dateadd(mod(ID_CAN * 7919, 600) minute to dateadd(mod(ID_CAN * 104729, 1095) day to "
        "timestamp '2022-01-03 08:00:00'))");
}

}  // namespace demo
