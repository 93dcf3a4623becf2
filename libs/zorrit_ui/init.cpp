/*
 * Makes the kit's text-entry actions known to an application and ties most of them to keys. The
 * marker global decides whether anything happens: the first call registers the actions, sets the
 * marker and then binds the keys, while a later call on the same application stops at the marker.
 */
#include "zorrit_ui/init.h"

#include <string>

namespace zorrit_ui {

namespace {

void register_actions(platform::ui::App& app) {
  using namespace zorrit_input;
  app.register_action<Backspace>();
  app.register_action<Delete>();
  app.register_action<Left>();
  app.register_action<Right>();
  app.register_action<SelectLeft>();
  app.register_action<SelectRight>();
  app.register_action<Home>();
  app.register_action<End>();
  app.register_action<SelectHome>();
  app.register_action<SelectEnd>();
  app.register_action<Submit>();
  app.register_action<SelectAll>();
  app.register_action<Copy>();
  app.register_action<Cut>();
  app.register_action<Paste>();
  app.register_action<WordLeft>();
  app.register_action<WordRight>();
  app.register_action<SelectWordLeft>();
  app.register_action<SelectWordRight>();
  // Registered without a key of its own: init binds 11 + 4 + 4 = 19 keys for the 20 actions here.
  app.register_action<ShowCharacterPalette>();
}

}  // namespace

void init(platform::ui::App& app) {
  using namespace zorrit_input;
  // Without this check a second call would bind the same 19 keys again.
  if (app.has_global<Installed>()) return;
  // Registering comes before binding, so each action type is known to the app by the time a key
  // refers to it.
  register_actions(app);
  app.set_global(Installed{});
  const std::string c(kKeyContext);
  const std::string mod = "ctrl";
  // The texts are fixed and valid; a refusal cannot happen.
  (void)app.bind_keys({{"backspace", Backspace{}, c},
                       {"delete", Delete{}, c},
                       {"left", Left{}, c},
                       {"right", Right{}, c},
                       {"shift-left", SelectLeft{}, c},
                       {"shift-right", SelectRight{}, c},
                       {"home", Home{}, c},
                       {"end", End{}, c},
                       {"shift-home", SelectHome{}, c},
                       {"shift-end", SelectEnd{}, c},
                       {"enter", Submit{}, c}});
  (void)app.bind_keys({{mod + "-a", SelectAll{}, c},
                       {mod + "-c", Copy{}, c},
                       {mod + "-x", Cut{}, c},
                       {mod + "-v", Paste{}, c}});
  (void)app.bind_keys({{mod + "-left", WordLeft{}, c},
                       {mod + "-right", WordRight{}, c},
                       {mod + "-shift-left", SelectWordLeft{}, c},
                       {mod + "-shift-right", SelectWordRight{}, c}});
}

}  // namespace zorrit_ui
