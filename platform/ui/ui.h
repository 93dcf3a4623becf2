// Everything a view needs: include this one header.
//
// A view is an entity with a render method that builds elements each frame:
//
//   struct Counter {
//     int count = 0;
//     FocusHandle focus;
//     explicit Counter(Context<Counter>& cx) : focus(cx.focus_handle()) {}
//     AnyElement render(Window&, Context<Counter>& cx) {
//       return div().id("counter").key_context("Counter").track_focus(focus)
//           .on_action<Increment>(cx.listener([](Counter& c, const Increment&, Window&, Context<Counter>& cx) {
//             ++c.count;
//             cx.notify();
//           }))
//           .child(text(std::to_string(count)));
//     }
//   };
//
// Windows are opened with App::open_window; the headless backend in
// platform/ui/test drives them in tests (click by element id, type, send
// keystrokes, compose, advance the fake clock).
#pragma once

#include "platform/ui/action.h"
#include "platform/ui/app.h"
#include "platform/ui/bundled_icons.h"
#include "platform/ui/element.h"
#include "platform/ui/canvas.h"
#include "platform/ui/elements.h"
#include "platform/ui/entity.h"
#include "platform/ui/entity_input_handler.h"
#include "platform/ui/focus.h"
#include "platform/ui/geometry.h"
#include "platform/ui/image.h"
#include "platform/ui/input.h"
#include "platform/ui/input_handler.h"
#include "platform/ui/list.h"
#include "platform/ui/scene.h"
#include "platform/ui/scroll.h"
#include "platform/ui/services.h"
#include "platform/ui/style.h"
#include "platform/ui/task.h"
#include "platform/ui/window.h"
