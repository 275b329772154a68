#pragma once
// "/log": the list of the service's log files, or one of them ("file" holds
// its full path, as the list gives it: path followed by name).
#include "platform/web/Controller.h"

class TLogController : public web::Controller {
public:
    static web::ControllerDescriptor Describe();
    void ListLog();
};
