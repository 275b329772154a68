/*
 * Declares the controller whose one action reports the service's status.
 */
#pragma once
#include "platform/web/Controller.h"

class TPingController : public web::Controller {
public:
    static web::ControllerDescriptor Describe();
    void Ping();
};
