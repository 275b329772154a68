#pragma once
// The service's controllers, in the order the engine registers them.
#include <vector>

#include "platform/web/Controller.h"

std::vector<web::ControllerDescriptor> ServiceControllers();
