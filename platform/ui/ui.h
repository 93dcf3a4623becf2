// Everything a view needs: include this one header.
#pragma once

#include "platform/ui/action.h"
#include "platform/ui/app.h"
#include "platform/ui/element.h"
#include "platform/ui/entity_input_handler.h"
#include "platform/ui/elements.h"
#include "platform/ui/entity.h"
#include "platform/ui/focus.h"
#include "platform/ui/geometry.h"
#include "platform/ui/input.h"
#include "platform/ui/input_handler.h"
#include "platform/ui/scene.h"
#include "platform/ui/scroll.h"
#include "platform/ui/services.h"
#include "platform/ui/style.h"
#include "platform/ui/task.h"
#include "platform/ui/window.h"
