// The Settings window's Document styles page: which style is shown (Default,
// the four presets, the user's library styles, the open document's own
// style), the edits of its roles and name, the library actions (duplicate,
// rename, delete, import of a legacy sidecar) and the page with its menus
// and live preview.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "app_ui/app_ui.h"
#include "block_editor/block_editor.h"
#include "editor_app/window_style.h"
#include "editor_app_commands/commands.h"
#include "editor_app_document_file/style_association.h"
#include "inspector/paragraph_preview.h"
#include "inspector/settings_window.h"
#include "inspector/style_controls.h"
#include "nuv_editor/source_editor.h"
#include "platform/unicode/unicode.h"

namespace nuv::inspector {

namespace {

namespace ds = document_style;
namespace cmd = editor_app_commands;
using theme::Slot;
using Window = ui::Window;
using TI = text_input::TextInput;

// Indexed by selected_role, which role_of() also casts to ds::StyleRole, so the order has to
// follow that enum. The last index, 10, is the upper bound used in the clamps on this page; a new
// role means changing those too.
constexpr std::array<std::string_view, 11> kRoleTitles = {"Paragraph", "Heading 1", "Heading 2", "Heading 3",
                                                          "Heading 4", "Heading 5", "Heading 6", "Blockquote",
                                                          "Lists",     "Code",      "Table"};
// Runs parallel to ds::kPresetNames and to the values of ds::DocumentStylePreset; both are used as
// an index into it.
constexpr std::array<std::string_view, 4> kPresetTitles = {"Report", "Proposal", "Manual", "Legal"};

// Splits an id of the form "builtin-" plus preset name. The prefix has 8 characters, so the size
// check turns away the bare prefix before the name is looked up.
std::optional<ds::DocumentStylePreset> preset_of_id(std::string_view id) {
  if (id.size() <= 8 || !id.starts_with("builtin-")) return std::nullopt;
  return ds::preset_from_name(id.substr(8));
}

// The clamp keeps the cast inside the eleven known roles even if selected_role holds something
// larger.
ds::StyleRole role_of(const SettingsWindow& s) { return static_cast<ds::StyleRole>(std::min<std::size_t>(s.selected_role, 10)); }

// The values of the selected role as the edited style yields them, which include edits that have
// not been committed yet.
ds::RoleTypography typography(const SettingsWindow& s) { return ds::role_typography(s.edited_style, role_of(s)); }

// Defines what a metric index means: it must agree with store_override() and with the rows of
// kStyleMetrics and metric_inputs. Index 5 falls into the default branch.
float metric_value(const ds::RoleTypography& t, std::size_t metric) {
  switch (metric) {
    case 0: return t.font_size;
    case 1: return t.line_height;
    case 2: return t.spacing_before;
    case 3: return t.spacing_after;
    case 4: return t.font_weight;
    default: return t.first_line_indent;
  }
}

// Changes just the edited copy in the settings window. Nothing reaches the library or the document
// until the caller runs commit_style_edit().
void store_override(SettingsWindow& s, std::size_t metric, float value) {
  ds::TextStyleOverride& o = s.edited_style.roles[role_of(s)];
  switch (metric) {
    case 0: o.font_size = value; break;
    case 1: o.line_height = value; break;
    case 2: o.spacing_before = value; break;
    case 3: o.spacing_after = value; break;
    case 4: o.font_weight = value; break;
    default: o.first_line_indent = value; break;
  }
}

// The cast to unsigned char is needed because std::tolower has undefined behaviour for negative
// values, which the bytes of non-ASCII text can be where char is signed.
std::string lower_ascii(std::string_view v) {
  std::string out(v);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) { return lower_ascii(a) == lower_ascii(b); }

// Leaves the field alone when it already shows the text, so a refresh does not move the caret to
// the end without need. An unset entity is skipped.
void set_input_text(const ui::Entity<TI>& input, const std::string& text, ui::App& app) {
  if (!input || input.read(app).text == text) return;
  input.update(app, [&](TI& t, ui::Context<TI>& c) { t.set_text(text, text_input::Placement::End, c); });
}

// Like set_input_text(), updates the field just when the flag really changes.
void set_input_read_only(const ui::Entity<TI>& input, bool flag, ui::App& app) {
  if (!input || input.read(app).read_only == flag) return;
  input.update(app, [&](TI& t, ui::Context<TI>& c) { t.set_read_only(flag, c); });
}

// Hands the library to the main window (its style picker lists it).
void push_style_library_to_editor(const SettingsWindow& s, ui::App& app) {
  // The main window gets its own copy of the library, so this has to be called again after each
  // change to it: save, duplicate, import or delete.
  with_editor(s, app, [&](EditorApp& e, Window&, Ctx& cx) {
    style_controls_state(e, cx.app()).library = s.style_library;
    cx.notify();
  });
}

// Applies the edited style under the selected id to the main window's document. If that window is
// gone, nothing happens, and the result is not reported.
void apply_to_document(const SettingsWindow& s, ui::App& app) {
  with_editor(s, app, [&](EditorApp& e, Window&, Ctx& cx) {
    cmd::apply_library_style(e, s.selected_style_id, s.edited_style, cx);
  });
}

std::string style_error_text(const ds::StyleError& e) { return e.message; }

}  // namespace

// ---- Ids and numbers ---------------------------------------------------------------------

bool is_builtin_style_id(std::string_view id) { return id == "default" || preset_of_id(id).has_value(); }

// The open document's own style counts as editable as well, since its id is no built-in one. Code
// that may touch library styles alone, such as delete, has to exclude kDocumentStyleId itself.
bool is_editable_style_id(std::string_view id) { return !is_builtin_style_id(id); }

// Whole numbers lose their decimals: 16 gives "16" and 1.5 gives "1.5". The test is made before
// rounding, so 15.96 is not whole and gives "16.0". A font weight is rounded to an integer in
// every case.
std::string format_metric(std::size_t metric, float value) {
  char buf[48];
  if (metric == kFontWeightMetric || std::fabs(value - std::trunc(value)) < std::numeric_limits<float>::epsilon()) {
    const auto r = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(std::llround(value)));
    return std::string(buf, r.ptr);
  }
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 1);
  return std::string(buf, r.ptr);
}

// Each limit lies halfway between two hundreds, so a weight is named after the nearest one: 400 is
// Regular, and 460 is Medium. The value is rounded first, which makes 350.4 Light and 350.5,
// rounded to 351, Regular.
std::string_view weight_name(float weight) {
  const long w = std::max(0L, std::lround(weight));
  if (w <= 350) return "Light";
  if (w <= 450) return "Regular";
  if (w <= 550) return "Medium";
  if (w <= 650) return "Semibold";
  if (w <= 750) return "Bold";
  return "Heavy";
}

namespace {

// Gives the range as shown in the stepper tooltips, with an en dash between the limits and the
// unit after them if the metric has one.
std::string metric_range(std::size_t metric) {
  const StyleMetric& m = kStyleMetrics[metric];
  std::string r = format_metric(metric, m.minimum) + "\u2013" + format_metric(metric, m.maximum);
  if (!m.unit.empty()) r += " " + std::string(m.unit);
  return r;
}

}  // namespace

// ---- Selection --------------------------------------------------------------------------------

void refresh_role_fields(SettingsWindow& s, SettingsCtx& cx) {
  // Overwrites every metric field with the value of the selected role. Text typed but not
  // committed is lost here, so callers that want to keep it run commit_metric_input() first.
  const ds::RoleTypography t = typography(s);
  // Read-only follows the selected style, not the role, so built-in styles show their numbers
  // without accepting input.
  const bool read_only = !is_editable_style_id(s.selected_style_id);
  for (std::size_t i = 0; i < s.metric_inputs.size(); ++i) {
    set_input_text(s.metric_inputs[i], format_metric(i, metric_value(t, i)), cx.app());
    set_input_read_only(s.metric_inputs[i], read_only, cx.app());
  }
}

// Takes in the main window's current style. True means that the style or the document differs from
// what this window last saw; callers then drop the action they were about to take, because it was
// based on the old state.
bool sync_document_style(SettingsWindow& s, const ds::DocumentStyle& style, std::uint64_t load_counter,
                         SettingsCtx& cx) {
  // The counter tells documents apart even if their styles are equal, so loading a second document
  // with the same style still counts as a change.
  if (load_counter != s.document_load_counter) {
    // Another document came in: its menus and the armed app reset go.
    s.open_style_menu = StyleChoiceKind::None;
    s.app_reset_armed = false;
  } else if (style == s.document_style_snapshot) {
    // Nothing new, so edits in progress and pending questions stay as they are.
    return false;
  }
  // The snapshot is brought up to date even while another style is being shown; otherwise the same
  // difference would be reported on each later call.
  s.document_style_snapshot = style;
  s.document_load_counter = load_counter;
  // A library or built-in style is on screen, so its edited copy must not be replaced by the
  // document's style.
  if (s.selected_style_id != kDocumentStyleId) return true;
  // The document wins over whatever was being edited here: typed metric text, an armed reset and
  // an armed delete refer to the old style and go.
  s.edited_style = style;
  s.editing_metric.reset();
  s.pending_reset.reset();
  s.pending_delete_id.reset();
  s.style_status = std::string(kStatusDocument);
  refresh_role_fields(s, cx);
  return true;
}

// False also when the main window is closed, so callers can't tell that from "no change"; those
// that need the window check for it separately.
bool pull_document_style(SettingsWindow& s, SettingsCtx& cx) {
  auto editor = s.editor.upgrade();
  if (!editor) return false;
  const EditorApp& e = editor->read(cx.app());
  return sync_document_style(s, editor_app::window_style(e), e.document_epoch, cx);
}

// Leaves the current style in good order before loading another: unsaved name first, then typed
// metric, and after that the switch. If either can't be committed, the selection stays put and the
// status tells why.
void select_style(SettingsWindow& s, std::string_view requested, SettingsCtx& cx) {
  // A copy, because the view may refer to a string inside the settings window, such as
  // selected_style_id, which load_selection() overwrites.
  std::string id(requested);
  if (s.selected_style_id == kDocumentStyleId) pull_document_style(s, cx);
  // The flag is cleared when the save succeeds. If it is still set afterwards, for instance
  // because the name is empty, the user stays on this style and can correct it.
  if (s.style_name_dirty) {
    commit_style_edit(s, cx);
    if (s.style_name_dirty) return;
  }
  // The typed number belongs to the style being left, so it has to be stored before edited_style
  // is replaced.
  if (s.editing_metric && !commit_metric_input(s, *s.editing_metric, cx)) return;
  s.pending_reset.reset();
  s.pending_delete_id.reset();
  s.renaming = false;

  // Checked before loading because load_selection() returns false for a closed main window too,
  // which would here read as a successful load.
  if (id == kDocumentStyleId && !s.editor.upgrade()) return;
  const bool unavailable = load_selection(s, id, cx);
  if (s.selected_style_id != kDocumentStyleId) {
    // Selecting a library or built-in style applies it at once. The document style is left out
    // because it already is what the document uses.
    apply_to_document(s, cx.app());
    // Unavailable is tested first: in that case Default stands in, which is built-in as well and
    // would otherwise hide the message.
    s.style_status = std::string(unavailable                         ? kStatusUnavailable
                                 : is_builtin_style_id(s.selected_style_id) ? kStatusBuiltIn
                                                                     : kStatusLocal);
  } else {
    s.style_status = std::string(kStatusDocument);
  }
  cx.notify();
}

// Fills the edited style, the name field and the metric fields for an id. Returns true just when
// the id was not found and Default took its place. It commits nothing, so unsaved edits are the
// concern of select_style().
bool load_selection(SettingsWindow& s, const std::string& id, SettingsCtx& cx) {
  std::string name;
  bool name_editable = false;
  bool unavailable = false;
  if (id == kDocumentStyleId) {
    auto editor = s.editor.upgrade();
    if (!editor) return false;
    const EditorApp& e = editor->read(cx.app());
    // Style and counter are recorded together, so the next sync finds no difference and does not
    // report a change for a style that was just loaded.
    s.document_style_snapshot = editor_app::window_style(e);
    s.document_load_counter = e.document_epoch;
    s.edited_style = s.document_style_snapshot;
    s.selected_style_id = id;
    name = "Document style";
  } else if (auto preset = preset_of_id(id)) {
    // The id is rebuilt from the preset's own name, so the form stored is the one
    // style_choice_items() compares with when it sets the tick.
    s.selected_style_id = "builtin-" + std::string(ds::preset_name(*preset));
    s.edited_style = editor_app::document_file::builtin_style_settings(*preset);
    name = std::string(kPresetTitles[static_cast<std::size_t>(*preset)]);
  } else if (const auto* entry = id == "default" ? nullptr : s.style_library.find_by_id(id)) {
    // Built-in ids are recognised before the library is searched, so an entry that happened to
    // carry such an id would not hide the built-in style.
    s.selected_style_id = entry->id;
    s.edited_style = entry->style;
    name = entry->name;
    name_editable = true;
  } else {
    // Default, or a style that is no longer in the library: Default stands in.
    unavailable = id != "default";
    s.selected_style_id = "default";
    s.edited_style = ds::DocumentStyle::default_style();
    name = "Default";
  }
  // Just library styles have a name that can be edited; the others show a fixed title in the same
  // field.
  set_input_text(s.style_name_input, name, cx.app());
  set_input_read_only(s.style_name_input, !name_editable, cx.app());
  // The name just loaded is no unsaved edit, so the flag goes after the field has been filled.
  s.style_name_dirty = false;
  s.editing_metric.reset();
  refresh_role_fields(s, cx);
  return unavailable;
}

// ---- Editing ------------------------------------------------------------------------------------

void commit_style_edit(SettingsWindow& s, SettingsCtx& cx) {
  // Sends edited_style where it belongs. The document style goes to the main window alone; a
  // library style is written to disk, then passed to the main window and applied to the document.
  // Success or failure ends in style_status, and for a library style style_name_dirty also shows
  // whether the save went through.
  const std::string& id = s.selected_style_id;
  if (is_builtin_style_id(id)) return;
  if (id == kDocumentStyleId) {
    // If the document changed in the meantime, the sync has already put its style into
    // edited_style. The user's edit is gone at this point, and applying would just send the
    // document its own style.
    if (pull_document_style(s, cx)) return;
    bool gone = true, applied = false;
    ds::DocumentStyle result;
    // with_editor() returns false without running the callback when the main window is gone;
    // `applied` and `result` then keep their initial values.
    gone = !with_editor(s, cx.app(), [&](EditorApp& e, Window&, Ctx& ec) {
      applied = cmd::apply_document_style(e, s.edited_style, ec);
      // Read back after the attempt, so both the accepted and the refused case continue with the
      // style the window really has.
      result = editor_app::window_style(e);
    });
    if (gone) {
      s.style_status = std::string(kStatusCannotEdit);
    } else if (!applied) {
      // The window refused the change: its style replaces the edit, and the fields are refilled so
      // that they don't show numbers that were not taken.
      s.edited_style = s.document_style_snapshot = result;
      refresh_role_fields(s, cx);
      s.style_status = std::string(kStatusCannotEdit);
    } else {
      // The snapshot must equal the window's style, or the next sync would take this window's own
      // edit for a change from outside and drop the action that follows.
      s.edited_style = s.document_style_snapshot = result;
      s.pending_reset.reset();
      s.pending_delete_id.reset();
      s.style_status = std::string(kStatusDocumentApplied);
    }
    cx.notify();
    return;
  }
  // Trimmed before the check, so a name made of blanks alone counts as empty, and surrounding
  // blanks are not saved.
  const std::string name(ds::trim_unicode_space(s.style_name_input.read(cx.app()).text));
  // Nothing is written without a name. The dirty flag is left as it is, which is how
  // select_style() and the Done button see that the rename is not finished.
  if (name.empty()) {
    s.style_status = std::string(kStatusNameEmpty);
    cx.notify();
    return;
  }
  // Carries the existing id, so the write replaces this entry, and a rename changes the name
  // without making a second style.
  ds::UserDocumentStyle entry;
  entry.id = id;
  entry.name = name;
  entry.style = s.edited_style;
  // On failure the function returns before the main window hears of the edit, so the document does
  // not take on a style that was not saved.
  if (auto written = ds::write_style_library(s.style_library, entry, ds::app_data_folder(), ds::StyleFileWrite::Replace);
      !written) {
    s.style_status = std::string(kStatusCouldNotSave) + style_error_text(written.error());
    cx.notify();
    return;
  }
  // From here on the name is on disk. The steps below work on the library and the edited style,
  // not on the flag.
  s.style_name_dirty = false;
  push_style_library_to_editor(s, cx.app());
  apply_to_document(s, cx.app());
  s.style_status = std::string(kStatusLocal);
  cx.notify();
}

// Stores the typed text of one metric. True means the caller may go on; false means the text was
// refused or the document changed underneath, so the caller stops, leaving the page as it is.
bool commit_metric_input(SettingsWindow& s, std::size_t metric, SettingsCtx& cx) {
  // The sync has by now refilled the fields from the document, so the text the user typed no
  // longer exists and reading the field would commit the document's own value.
  if (s.selected_style_id == kDocumentStyleId && pull_document_style(s, cx)) return false;
  // A built-in style takes no edits; dropping the marker and returning true lets the user move on
  // to another style or pane.
  if (is_builtin_style_id(s.selected_style_id)) {
    s.editing_metric.reset();
    return true;
  }
  const StyleMetric& m = kStyleMetrics[metric];
  const std::string text(ds::trim_unicode_space(s.metric_inputs[metric].read(cx.app()).text));
  // A leading "+" is allowed; "inf" and "nan" read as numbers that lie
  // outside every range.
  const char* begin = text.data();
  const char* end = text.data() + text.size();
  // std::from_chars does not accept a leading plus, so it is skipped: "+12" reads as 12. A lone
  // "+" leaves nothing to read and is refused below.
  if (begin != end && *begin == '+') ++begin;
  float value = 0;
  const auto parsed = std::from_chars(begin, end, value);
  // The whole text has to be used up. "12px" stops at the "p" and is refused, and empty text fails
  // because begin equals end.
  const bool number = begin != end && parsed.ptr == end &&
                      (parsed.ec == std::errc{} || parsed.ec == std::errc::result_out_of_range);
  // Too large for a float: out of every range.
  if (parsed.ec == std::errc::result_out_of_range) value = std::numeric_limits<float>::infinity();
  if (!number) {
    s.style_status = std::string(m.name) + " must be a number.";
    cx.notify();
    return false;
  }
  // The isfinite test is needed for "nan": both comparisons with the limits are false for it, so
  // they alone would let it through.
  if (!std::isfinite(value) || value < m.minimum || value > m.maximum) {
    s.style_status = std::string(m.name) + " must be between " + format_metric(metric, m.minimum) + " and " +
                     format_metric(metric, m.maximum) + (m.unit.empty() ? "" : " " + std::string(m.unit)) + ".";
    cx.notify();
    return false;
  }
  store_override(s, metric, value);
  commit_style_edit(s, cx);
  // Comes after the commit because that may have put the window's style in place of the edit. It
  // also rewrites the text in its standard form, so "+12" becomes "12".
  refresh_role_fields(s, cx);
  s.editing_metric.reset();
  return true;
}

// Starts from the role's present value, not from the text in the field, and holds the result
// inside the metric's range: with a maximum of 10 and a step of 1, 9.5 goes to 10. At the limit
// the same value is stored and committed again.
void step_metric(SettingsWindow& s, std::size_t metric, float delta, SettingsCtx& cx) {
  if (!is_editable_style_id(s.selected_style_id)) return;
  const StyleMetric& m = kStyleMetrics[metric];
  const float value = std::clamp(metric_value(typography(s), metric) + delta, m.minimum, m.maximum);
  store_override(s, metric, value);
  // A number half typed in a field gives way to the step; refresh_role_fields() below then
  // overwrites its text.
  s.editing_metric.reset();
  commit_style_edit(s, cx);
  refresh_role_fields(s, cx);
}

// Flips the value the role shows now, so the first click on a role without an italic setting of
// its own still changes what the user sees. No metric field depends on it, so no refresh follows.
void toggle_role_italic(SettingsWindow& s, SettingsCtx& cx) {
  if (!is_editable_style_id(s.selected_style_id)) return;
  s.edited_style.roles[role_of(s)].italic = !typography(s).italic;
  commit_style_edit(s, cx);
}

// Takes the family as chosen from the menu. Like the italic switch it returns quietly for a
// built-in style.
void set_role_font_family(SettingsWindow& s, std::string family, SettingsCtx& cx) {
  if (!is_editable_style_id(s.selected_style_id)) return;
  s.edited_style.roles[role_of(s)].font_family = std::move(family);
  commit_style_edit(s, cx);
}

// All roles share the same metric fields, so they are refilled here. Typed text has to be
// committed before this call, which apply_style_choice() does.
void select_role(SettingsWindow& s, std::size_t role, SettingsCtx& cx) {
  s.selected_role = std::min<std::size_t>(role, 10);
  s.pending_delete_id.reset();
  s.pending_reset.reset();
  refresh_role_fields(s, cx);
  cx.notify();
}

// Works in two calls: the first arms the question, the second carries out the reset. The style
// keeps its id and name; its contents become those of the default style.
void reset_style_roles(SettingsWindow& s, SettingsCtx& cx) {
  // A document that changed since the first click clears pending_reset in the sync, so this click
  // asks again instead of resetting a style the user has not seen.
  if (s.selected_style_id == kDocumentStyleId) pull_document_style(s, cx);
  if (is_builtin_style_id(s.selected_style_id)) return;
  // The pending value is the id it was asked for, and an empty optional equals no id, so an answer
  // can't hit a different style.
  if (s.pending_reset == s.selected_style_id) {
    s.pending_reset.reset();
    s.edited_style = ds::DocumentStyle::default_style();
    commit_style_edit(s, cx);
    refresh_role_fields(s, cx);
    cx.notify();
    return;
  }
  // Arming one question withdraws the other, so a reset and a delete are not pending together.
  s.pending_reset = s.selected_style_id;
  s.pending_delete_id.reset();
  s.style_status =
      std::string(s.selected_style_id == kDocumentStyleId ? kStatusResetDocumentAsk : kStatusResetLocalAsk);
  cx.notify();
}

// Withdraws whichever of the two questions is armed; the style itself is not touched.
void cancel_reset(SettingsWindow& s, SettingsCtx& cx) {
  s.pending_reset.reset();
  s.pending_delete_id.reset();
  s.style_status = std::string(kStatusCancelled);
  cx.notify();
}

// ---- Library actions -----------------------------------------------------------------------------

void duplicate_style(SettingsWindow& s, SettingsCtx& cx) {
  // Read before anything else, because the selection decides how the function ends as well as how
  // it begins.
  const bool from_document = s.selected_style_id == kDocumentStyleId;
  // The document's style has just been replaced on screen, so the copy is not made from something
  // the user did not see; a second click copies it.
  if (from_document && pull_document_style(s, cx)) return;
  // Numbered by the count of entries: with two styles in the library the copy is called "Custom
  // Style 3".
  const std::string name = "Custom Style " + std::to_string(s.style_library.entries().size() + 1);
  // Copies edited_style, so a built-in style can be duplicated too; this is the way to get an
  // editable version of it.
  auto saved = ds::save_user_style(s.style_library, name, s.edited_style, ds::app_data_folder());
  if (!saved) {
    s.style_status = std::string(kStatusCouldNotCreate) + style_error_text(saved.error());
    cx.notify();
    return;
  }
  push_style_library_to_editor(s, cx.app());
  // A copy of the document's style goes into the library while the document stays selected. In the
  // other case the new copy is selected, which also applies it to the document.
  if (from_document) {
    s.style_status = std::string(kStatusCopiedAs) + saved->name;
    cx.notify();
  } else {
    select_style(s, saved->id, cx);
  }
}

// Saves the style found in the sidecar as a library entry and selects it; without such a style
// nothing happens.
void import_sidecar_style(SettingsWindow& s, SettingsCtx& cx) {
  if (!s.sidecar_style) return;
  auto saved = ds::save_user_style(s.style_library, "Imported document style", *s.sidecar_style, ds::app_data_folder());
  if (!saved) {
    s.style_status = std::string(kStatusCouldNotImport) + style_error_text(saved.error());
    cx.notify();
    return;
  }
  // Cleared after the save has succeeded, so a failed import can be tried again. Once cleared, the
  // Manage menu no longer offers it.
  s.sidecar_style.reset();
  push_style_library_to_editor(s, cx.app());
  select_style(s, saved->id, cx);
}

// Needs two calls for the same style: the Manage menu arms the question and the Delete button on
// the page answers it. The document style is excluded by name because is_editable_style_id()
// accepts it.
void delete_local_style(SettingsWindow& s, SettingsCtx& cx) {
  if (!is_editable_style_id(s.selected_style_id) || s.selected_style_id == kDocumentStyleId) return;
  // The id is compared, not just whether something is pending, so a question asked about another
  // style does not count as consent.
  if (s.pending_delete_id != s.selected_style_id) {
    s.pending_delete_id = s.selected_style_id;
    s.pending_reset.reset();
    s.style_status = std::string(kStatusDeleteAsk);
    cx.notify();
    return;
  }
  // On failure pending_delete_id stays set, so the confirmation row remains and the user can try
  // again.
  if (auto deleted = ds::delete_user_style(s.style_library, s.selected_style_id, ds::app_data_folder()); !deleted) {
    s.style_status = std::string(kStatusCouldNotDelete) + style_error_text(deleted.error());
    cx.notify();
    return;
  }
  push_style_library_to_editor(s, cx.app());
  // The deleted style's name is no unsaved edit of another style.
  s.style_name_dirty = false;
  // Moves off the id that no longer exists. This also clears the pending delete and applies
  // Default to the document.
  select_style(s, "default", cx);
}

// Shows the name row and puts the cursor in it with the whole name selected. Nothing is saved
// here; the Done button commits, as does selecting another style.
void start_rename(SettingsWindow& s, Window& window, SettingsCtx& cx) {
  s.renaming = true;
  s.style_name_input.update(cx.app(), [&](TI& t, ui::Context<TI>& c) { t.select_all(c); });
  s.open_style_menu = StyleChoiceKind::None;
  window.focus(s.style_name_input.read(cx.app()).focus_handle);
  auto weak = cx.weak_entity();
  // The name field is drawn just while renaming is set, so it may not be on screen yet when focus
  // is requested above. The request is repeated on the next frame, provided the rename is still
  // going on.
  window.on_next_frame([weak](Window& w, ui::App& app) {
    weak.update(app, [&](SettingsWindow& sw, SettingsCtx& c) {
      if (sw.renaming) w.focus(sw.style_name_input.read(c.app()).focus_handle);
    });
  });
  cx.notify();
}

// ---- Menus ----------------------------------------------------------------------------------------

std::vector<StyleChoiceItem> style_choice_items(const SettingsWindow& s, StyleChoiceKind kind,
                                                const std::vector<std::string>& fonts, ui::App& app) {
  // Builds the rows afresh from the current state. Drawing and key handling both call this, so
  // menu_highlight means the same row in each as long as the state between them is unchanged.
  std::vector<StyleChoiceItem> items;
  const std::string& sel = s.selected_style_id;
  switch (kind) {
    case StyleChoiceKind::Library:
      items.push_back({"default", "Default \u00b7 built-in", StyleAction::SelectStyle, "default", sel == "default"});
      for (std::size_t i = 0; i < kPresetTitles.size(); ++i) {
        // Title and id come from two arrays with the same index, so their order has to match.
        std::string id = "builtin-" + std::string(ds::kPresetNames[i]);
        items.push_back({id, std::string(kPresetTitles[i]) + " \u00b7 built-in", StyleAction::SelectStyle, id, sel == id});
      }
      // The document's own style is listed when the preferences have it selected or when it is on
      // screen now, so the current selection does not vanish from the list.
      if (s.prefs.document_style_selected || sel == kDocumentStyleId)
        items.push_back({std::string(kDocumentStyleId), "Current document style", StyleAction::SelectStyle,
                         std::string(kDocumentStyleId), sel == kDocumentStyleId});
      for (const auto& entry : s.style_library.entries())
        items.push_back({entry.id, entry.name + " \u00b7 local", StyleAction::SelectStyle, entry.id, sel == entry.id});
      break;
    case StyleChoiceKind::Role:
      // The payload is the role's index as text, which apply_style_choice() turns back into a
      // number.
      for (std::size_t i = 0; i < kRoleTitles.size(); ++i)
        items.push_back({std::string(ds::kRoleKeys[i]), std::string(kRoleTitles[i]), StyleAction::SelectRole,
                         std::to_string(i), i == s.selected_role});
      break;
    case StyleChoiceKind::Font: {
      std::vector<std::string> list = fonts;
      const std::string current = typography(s).font_family;
      // A document may use a family that is not in the list of options. It is put first, so the
      // menu can still tick the font in use.
      if (std::none_of(list.begin(), list.end(), [&](const std::string& f) { return equal_ignoring_ascii_case(f, current); }))
        list.insert(list.begin(), current);
      // Case is folded for all of Unicode, not just ASCII, so a search in Cyrillic works as well.
      // Blank input leaves the query empty, and then nothing is filtered out.
      const std::string query =
          platform::unicode::to_lower(ds::trim_unicode_space(s.font_search_input.read(app).text));
      for (const std::string& f : list) {
        const std::string low = platform::unicode::to_lower(f);
        // The query may match anywhere in the name: "mono" finds "DejaVu Sans Mono".
        if (!query.empty() && low.find(query) == std::string::npos) continue;
        items.push_back({low, f, StyleAction::SetFontFamily, f, equal_ignoring_ascii_case(f, current)});
      }
      break;
    }
    case StyleChoiceKind::Manage:
      items.push_back({"create", "Duplicate style", StyleAction::Duplicate, "", false});
      // Rename and delete concern library entries, so the document style, though editable, does
      // not get them.
      if (is_editable_style_id(sel) && sel != kDocumentStyleId) {
        items.push_back({"rename", "Rename style\u2026", StyleAction::Rename, "", false});
        items.push_back({"delete", "Delete local style\u2026", StyleAction::Delete, "", false});
      }
      if (s.sidecar_style) items.push_back({"import", "Import legacy sidecar", StyleAction::ImportSidecar, "", false});
      break;
    case StyleChoiceKind::None: break;
  }
  return items;
}

// Opens one menu and closes another that was open, since open_style_menu holds a single kind. The
// highlight starts on the ticked row, or on the first row if none is ticked.
void open_style_choice(SettingsWindow& s, StyleChoiceKind kind, const std::vector<std::string>& fonts, Window& window,
                       SettingsCtx& cx) {
  // The font of a built-in style can't be changed, so its menu does not open by any route,
  // keyboard included.
  if (kind == StyleChoiceKind::Font && !is_editable_style_id(s.selected_style_id)) return;
  // The search text has to be cleared before the rows are built. Otherwise an old query would
  // filter them, and the highlight would be an index into the shorter list.
  s.font_search_input.update(cx.app(), [&](TI& t, ui::Context<TI>& c) {
    t.marked_range.reset();
    t.scroll_x = 0;
    t.set_text("", text_input::Placement::Start, c);
  });
  const auto items = style_choice_items(s, kind, fonts, cx.app());
  s.menu_highlight = 0;
  for (std::size_t i = 0; i < items.size(); ++i)
    if (items[i].ticked) {
      s.menu_highlight = i;
      break;
    }
  s.open_style_menu = kind;
  // Goes back to the top first, so an offset left by another menu does not carry over; then the
  // highlighted row is brought into view.
  s.option_scroll.set_offset({0, 0});
  s.option_scroll.scroll_to_item(s.menu_highlight);
  if (kind == StyleChoiceKind::Font) {
    window.focus(s.font_search_input.read(cx.app()).focus_handle);
    auto weak = cx.weak_entity();
    // The search field appears together with the menu, so it may not exist in the current frame;
    // focus is requested again on the next one if the menu is still the font menu.
    window.on_next_frame([weak](Window& w, ui::App& app) {
      weak.update(app, [&](SettingsWindow& sw, SettingsCtx& c) {
        if (sw.open_style_menu == StyleChoiceKind::Font) w.focus(sw.font_search_input.read(c.app()).focus_handle);
      });
    });
  } else {
    // The other menus have no text field: focus stays on the button, whose key handler moves the
    // highlight.
    window.focus(s.choice_focus[static_cast<std::size_t>(kind)]);
  }
  cx.notify();
}

void apply_style_choice(SettingsWindow& s, StyleChoiceKind kind, const StyleChoiceItem& item, Window& window,
                        SettingsCtx& cx) {
  // A number still being typed is stored first, because most actions reload the fields. If it is
  // refused, the menu stays open and the status line shows the reason.
  if (s.editing_metric && !commit_metric_input(s, *s.editing_metric, cx)) return;
  switch (item.action) {
    case StyleAction::SelectStyle: select_style(s, item.payload, cx); break;
    case StyleAction::SelectRole: select_role(s, static_cast<std::size_t>(std::stoul(item.payload)), cx); break;
    case StyleAction::SetFontFamily: set_role_font_family(s, item.payload, cx); break;
    // Returns early because start_rename() closes the menu and focuses the name field; the code
    // below would take that focus away again.
    case StyleAction::Rename: start_rename(s, window, cx); return;
    case StyleAction::Duplicate: duplicate_style(s, cx); break;
    case StyleAction::Delete: delete_local_style(s, cx); break;
    case StyleAction::ImportSidecar: import_sidecar_style(s, cx); break;
  }
  // Reached after an action that failed or merely asked a question, too: the menu closes and focus
  // returns to its button, so the keyboard keeps its place.
  s.open_style_menu = StyleChoiceKind::None;
  window.focus(s.choice_focus[static_cast<std::size_t>(kind)]);
  cx.notify();
}

namespace {

// Up, Down and Enter in the font search field; false when not handled.
bool move_font_highlight(SettingsWindow& s, int step, const std::vector<std::string>& fonts, Window& window,
                         SettingsCtx& cx) {
  // A marked range means that an input method is composing text; the arrows and Enter belong to it
  // then, so the search field must get them.
  if (s.open_style_menu != StyleChoiceKind::Font || s.font_search_input.read(cx.app()).marked_range) return false;
  const auto items = style_choice_items(s, StyleChoiceKind::Font, fonts, cx.app());
  if (step != 0) {
    if (!items.empty()) {
      const long n = static_cast<long>(items.size());
      // The second addition of n is needed because % keeps the sign in C++: from row 0 of 5, step
      // -1 gives -1, then 4, the last row.
      s.menu_highlight = static_cast<std::size_t>(((static_cast<long>(s.menu_highlight) + step) % n + n) % n);
      s.option_scroll.scroll_to_item(s.menu_highlight);
      cx.notify();
    }
  } else if (s.menu_highlight < items.size()) {
    // Step 0 stands for Enter. With no matching font the highlight lies outside the list and
    // nothing is applied, yet the key still counts as handled.
    apply_style_choice(s, StyleChoiceKind::Font, items[s.menu_highlight], window, cx);
  }
  return true;
}

}  // namespace

// Serves both the closed button and the open menu. The return value tells the caller whether to
// stop the key event; false lets it travel on.
bool handle_style_choice_key(SettingsWindow& s, StyleChoiceKind kind, const std::vector<std::string>& fonts,
                             std::string_view key, Window& window, SettingsCtx& cx) {
  if (s.font_search_input.read(cx.app()).marked_range) return false;
  // While this menu is closed, the keys that usually open a list open it and do nothing else, so
  // the first "down" does not also move the highlight.
  if (s.open_style_menu != kind) {
    if (key == "up" || key == "down" || key == "enter" || key == "space") {
      open_style_choice(s, kind, fonts, window, cx);
      return true;
    }
    return false;
  }
  const auto items = style_choice_items(s, kind, fonts, cx.app());
  const std::size_t n = items.size();
  if (key == "down" || key == "up") {
    if (n > 0) {
      // The index is unsigned, so n is added before subtracting 1: from row 0 of 4, "up" gives 3
      // instead of wrapping to a huge number.
      s.menu_highlight = key == "down" ? (s.menu_highlight + 1) % n : (n + s.menu_highlight - 1) % n;
      s.option_scroll.scroll_to_item(s.menu_highlight);
      cx.notify();
    }
    return true;
  }
  // In the font menu a space is part of the search text, as in "Times New", so there just Enter
  // chooses.
  if (key == "enter" || (key == "space" && kind != StyleChoiceKind::Font)) {
    if (s.menu_highlight < n) apply_style_choice(s, kind, items[s.menu_highlight], window, cx);
    cx.notify();
    return true;
  }
  if (key == "escape" || key == "tab") {
    s.open_style_menu = StyleChoiceKind::None;
    window.focus(s.choice_focus[static_cast<std::size_t>(kind)]);
    cx.notify();
    // Tab closes the menu but is reported as not handled, so it still does its usual work; Escape
    // ends here.
    return key == "escape";
  }
  return false;
}

// ---- The page --------------------------------------------------------------------------------------

namespace {

// Bundles what the builders below need during one render call. It holds references, some to locals
// of render_style_editor(), so event handlers must not capture it; they take the weak handle and
// copies instead.
struct PageContext {
  SettingsWindow& s;
  const InterfacePalette& p;
  Window& window;
  SettingsCtx& cx;
  const std::vector<std::string>& fonts;
};

// The id names both the element and its focus handle, so a button keeps its focus from one render
// to the next as long as its id stays the same.
ui::Div page_button(PageContext& pc, std::string id, std::string label, bool selected) {
  return app_ui::identified_button(ui::ElementId(id), pc.p, selected)
      .track_focus(pc.s.focus_for(id, pc.cx.app()))
      .child(std::move(label));
}

// Draws the button of one menu and, while that menu is open, the popup below it. The kind None has
// no button and must not be passed, since the kind is used as an index.
ui::AnyElement render_style_choice(PageContext& pc, StyleChoiceKind kind) {
  SettingsWindow& s = pc.s;
  const InterfacePalette& p = pc.p;
  // In the order of StyleChoiceKind; choice_focus uses the same index.
  static constexpr std::array<std::string_view, 4> kIds = {"settings-style-library", "settings-style-role",
                                                           "settings-style-font", "settings-style-manage"};
  const auto k = static_cast<std::size_t>(kind);
  const std::string id(kIds[k]);
  const bool enabled = kind != StyleChoiceKind::Font || is_editable_style_id(s.selected_style_id);
  std::string value;
  switch (kind) {
    // Taken from the name field, so the button follows a rename while it is being typed.
    case StyleChoiceKind::Library: value = s.style_name_input.read(pc.cx.app()).text; break;
    case StyleChoiceKind::Role: value = std::string(kRoleTitles[std::min<std::size_t>(s.selected_role, 10)]); break;
    case StyleChoiceKind::Font: value = typography(s).font_family; break;
    default: value = "Manage"; break;
  }
  auto weak = pc.cx.weak_entity();
  // The handlers outlive pc.fonts, which is a local of the render call, so they share one copy of
  // the list instead of holding a reference or a copy each.
  auto fonts = std::make_shared<const std::vector<std::string>>(pc.fonts);
  auto button = app_ui::identified_button(ui::ElementId(id), p, false)
                    .w_full()
                    .justify_between()
                    .gap(ui::px(6))
                    .bg(p[Slot::bg])
                    .border_color(p[Slot::border])
                    .child(ui::div().min_w(ui::px(0)).whitespace_nowrap().text_ellipsis().overflow_hidden().child(value))
                    .child(ui::div().flex_none().text_color(p[Slot::text_muted]).child(enabled ? "\u25be" : "Read-only"));
  if (!enabled) {
    button = std::move(button).text_color(p[Slot::text_muted]).cursor(ui::CursorStyle::Arrow);
  } else {
    // A read-only button gets neither focus nor handlers, so it can't be reached or opened from
    // here.
    button = std::move(button)
                 .track_focus(s.choice_focus[k])
                 .on_mouse_down(ui::MouseButton::Left,
                                [weak, kind, fonts](const ui::MouseDownEvent&, Window& w, ui::App& app) {
                                  weak.update(app, [&](SettingsWindow& sw, SettingsCtx& c) {
                                    // Decided by the state at the click, not at the render: a
                                    // press on the button of an open menu closes it, and a press
                                    // on another button switches menus.
                                    if (sw.open_style_menu == kind) {
                                      sw.open_style_menu = StyleChoiceKind::None;
                                      w.focus(sw.choice_focus[static_cast<std::size_t>(kind)]);
                                      c.notify();
                                    } else {
                                      open_style_choice(sw, kind, *fonts, w, c);
                                    }
                                  });
                                  app.stop_propagation();
                                })
                 .on_key_down([weak, kind, fonts](const ui::KeyDownEvent& ev, Window& w, ui::App& app) {
                   bool handled = false;
                   weak.update(app, [&](SettingsWindow& sw, SettingsCtx& c) {
                     // The flag is set inside the callback, so it stays false if the settings
                     // window is gone, and the event then travels on.
                     handled = handle_style_choice_key(sw, kind, *fonts, ev.keystroke.key, w, c);
                   });
                   if (handled) app.stop_propagation();
                 });
  }
  auto column = ui::div().relative().flex_col().w_full().min_w(ui::px(0)).child(std::move(button));
  if (s.open_style_menu != kind) return column;

  const auto items = style_choice_items(s, kind, pc.fonts, pc.cx.app());
  auto options = ui::div()
                     .id("settings-style-choice-options")
                     .track_scroll(s.option_scroll)
                     .flex_col()
                     .max_h(ui::px(176))
                     .overflow_y_scroll();
  for (std::size_t i = 0; i < items.size(); ++i) {
    const StyleChoiceItem& item = items[i];
    // Manage rows get short ids such as "settings-style-rename"; the others carry the menu's id,
    // as in "settings-style-role-option:" plus the item id, so rows of different menus don't
    // clash.
    const std::string row_id = kind == StyleChoiceKind::Manage ? "settings-style-" + item.id : id + "-option:" + item.id;
    auto label = ui::div().flex_1().min_w(ui::px(0)).whitespace_nowrap().text_ellipsis().overflow_hidden().child(item.label);
    // Each family name is drawn in its own face, which makes the list a preview of the fonts.
    if (kind == StyleChoiceKind::Font) label = std::move(label).font_family(source_editor::resolve_font_family(item.label));
    auto row = app_ui::identified_button(ui::ElementId(row_id), p, i == s.menu_highlight)
                   .w_full()
                   .flex_none()
                   .justify_between()
                   .child(std::move(label))
                   .on_mouse_up(ui::MouseButton::Left, [weak, kind, item](const ui::MouseUpEvent&, Window& w, ui::App& app) {
                     // The handler holds its own copy of the item, because the list it came from
                     // ends with this render call.
                     weak.update(app, [&](SettingsWindow& sw, SettingsCtx& c) { apply_style_choice(sw, kind, item, w, c); });
                     app.stop_propagation();
                   });
    if (item.ticked) row = std::move(row).child("\u2713");
    options = std::move(options).child(std::move(row));
  }
  auto menu = popup_box("settings-style-choice-menu", 300, p)
                  .gap(ui::px(6))
                  .p(ui::px(6))
                  .on_mouse_down(ui::MouseButton::Left,
                                 [](const ui::MouseDownEvent&, Window&, ui::App& app) { app.stop_propagation(); })
                  .on_mouse_down_out([weak, kind](const ui::MouseDownEvent&, Window&, ui::App& app) {
                    weak.update(app, [&](SettingsWindow& sw, SettingsCtx& c) {
                      // By the time a press outside arrives, another menu may already have taken
                      // over; closing without this check would shut that one.
                      if (sw.open_style_menu != kind) return;
                      sw.open_style_menu = StyleChoiceKind::None;
                      c.notify();
                    });
                  })
                  .on_key_down([weak, kind, fonts](const ui::KeyDownEvent& ev, Window& w, ui::App& app) {
                    bool handled = false;
                    weak.update(app, [&](SettingsWindow& sw, SettingsCtx& c) {
                      handled = handle_style_choice_key(sw, kind, *fonts, ev.keystroke.key, w, c);
                    });
                    if (handled) app.stop_propagation();
                  });
  // The manage menu opens leftwards from its button at the right edge.
  menu = kind == StyleChoiceKind::Manage ? std::move(menu).right(ui::px(0)) : std::move(menu).left(ui::px(0));
  if (kind == StyleChoiceKind::Library)
    menu = std::move(menu).child(ui::div()
                                     .text_size(p.text_sizes[3])
                                     .text_color(p[Slot::text_muted])
                                     .child("Selecting a style applies it to the current document."));
  if (kind == StyleChoiceKind::Font) {
    // Makes a handler for one step: 0 applies the highlighted font, 1 and -1 move it. The inner
    // lambda takes `const auto&` because Submit, Down and Up are three different types.
    auto on_nav = [weak, fonts](int step) {
      return [weak, fonts, step](const auto&, Window& w, ui::App& app) {
        bool handled = false;
        weak.update(app, [&](SettingsWindow& sw, SettingsCtx& c) { handled = move_font_highlight(sw, step, *fonts, w, c); });
        // The actions are caught before the search field sees them. An unhandled one, for instance
        // during input method composition, has to be passed on explicitly so that the field can
        // deal with it.
        if (handled) app.stop_propagation();
        else app.propagate();
      };
    };
    menu = std::move(menu).child(ui::div()
                                     .id("settings-style-font-search")
                                     .h(ui::px(32))
                                     .flex_row()
                                     .items_center()
                                     .px_(ui::px(8))
                                     .rounded(6)
                                     .border(1)
                                     .border_color(p[Slot::border])
                                     .capture_action<text_input::Submit>(on_nav(0))
                                     .capture_action<text_input::Down>(on_nav(1))
                                     .capture_action<text_input::Up>(on_nav(-1))
                                     .child(ui::div().flex_1().child(ui::view(s.font_search_input))));
  }
  if (items.empty())
    menu = std::move(menu).child(
        ui::div().p(ui::px(10)).text_color(p[Slot::text_muted]).child("No fonts found. Try another name."));
  else
    menu = std::move(menu).child(std::move(options));
  return std::move(column).child(ui::deferred(std::move(menu), 3));
}

// One labelled metric: minus button, text field, unit and plus button. The field itself is shared
// by all roles and filled by refresh_role_fields(); just the buttons change values from here.
ui::AnyElement render_metric_steppers(PageContext& pc, std::size_t metric) {
  SettingsWindow& s = pc.s;
  const InterfacePalette& p = pc.p;
  const StyleMetric& m = kStyleMetrics[metric];
  const bool editable = is_editable_style_id(s.selected_style_id);
  // One number for each pair of role and metric: role 2 with metric 3 gives 23. Metric indexes
  // stay below 10, so two pairs don't share a number.
  const std::uint64_t number = 10 * s.selected_role + metric;
  const ds::RoleTypography t = typography(s);
  const std::string label =
      metric == kFontWeightMetric ? "Weight \u00b7 " + std::string(weight_name(t.font_weight)) : std::string(m.name);
  auto weak = pc.cx.weak_entity();
  std::string lower(m.name);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char ch) { return std::tolower(ch); });
  // Captures by reference, which is fine for building both buttons within this call; the click
  // handler inside takes its values by copy.
  auto stepper = [&](bool plus) {
    const std::string id = plus ? "style-metric-plus" : "style-metric-minus";
    const std::string tooltip =
        std::string(plus ? "Increase " : "Decrease ") + lower + " (" + metric_range(metric) + ")";
    auto b = app_ui::identified_button(ui::ElementId(id, number), p, false)
                 .flex_none()
                 .size(ui::px(32))
                 .px_(ui::px(0))
                 .border_color(p[Slot::border])
                 .child(plus ? "+" : "\u2212");
    b = app_ui::tooltip_text(std::move(b), p, tooltip);
    // For a built-in style the button keeps its tooltip with the range, but has no handler and no
    // focus.
    if (!editable) return std::move(b).text_color(p[Slot::text_muted]).cursor(ui::CursorStyle::Arrow);
    // The sign is settled here, so step_metric() simply adds the delta.
    const float delta = plus ? m.step : -m.step;
    return activate_button(std::move(b).track_focus(s.focus_for(id + std::to_string(number), pc.cx.app())), weak,
                             [metric, delta](SettingsWindow& sw, Window&, SettingsCtx& c) { step_metric(sw, metric, delta, c); });
  };
  auto group = ui::div()
                   .flex_row()
                   .items_center()
                   .gap(ui::px(6))
                   .child(stepper(false))
                   .child(ui::div()
                              .id(ui::ElementId("settings-style-metric-input", number))
                              .w(ui::px(76))
                              .h(ui::px(32))
                              .flex_none()
                              .flex_row()
                              .items_center()
                              .bg(editable ? p[Slot::bg] : p[Slot::hover])
                              .child(ui::div().flex_1().child(ui::view(s.metric_inputs[metric]))));
  if (!m.unit.empty())
    group = std::move(group).child(ui::div().text_color(p[Slot::text_muted]).text_size(p.text_sizes[3]).child(std::string(m.unit)));
  group = std::move(group).child(stepper(true));
  return ui::div()
      .id(ui::ElementId("settings-style-field:" + std::to_string(metric)))
      .flex_1()
      .min_w(ui::px(0))
      .flex_col()
      .gap(ui::px(4))
      .child(ui::div().text_size(p.text_sizes[4]).font_weight(600).child(label))
      .child(std::move(group));
}

// The title is left out in the compact layout, where the pane tabs above already name the panel.
ui::AnyElement render_style_panel(std::string_view title, bool compact, ui::AnyElement child, const InterfacePalette& p) {
  auto panel = ui::div()
                   .flex_col()
                   .w_full()
                   .max_w(ui::px(520))
                   .gap(ui::px(8))
                   .rounded(6)
                   .border(1)
                   .border_color(p[Slot::border])
                   .bg(p[Slot::sidebar_bg])
                   .p(ui::px(compact ? 6 : 10));
  if (!compact) panel = std::move(panel).child(ui::div().font_weight(600).child(std::string(title)));
  return std::move(panel).child(std::move(child));
}

// Picks sample content that suits the role. The typography is set by the caller on the surrounding
// box; here just the paragraphs use `t` directly.
ui::AnyElement role_sample(const SettingsWindow& s, const ds::RoleTypography& t, const InterfacePalette& p) {
  switch (s.selected_role) {
    case 0: {
      static constexpr std::string_view kFirst = "A well-spaced paragraph makes long-form Markdown comfortable to read.";
      static constexpr std::string_view kSecond =
          "\u0412\u0442\u043e\u0440\u043e\u0439 \u0430\u0431\u0437\u0430\u0446 \u043f\u043e\u043a\u0430\u0437\u044b\u0432"
          "\u0430\u0435\u0442 \u043c\u0435\u0436\u0441\u0442\u0440\u043e\u0447\u043d\u044b\u0439 \u0438\u043d\u0442\u0435"
          "\u0440\u0432\u0430\u043b \u0438 \u0440\u0430\u0441\u0441\u0442\u043e\u044f\u043d\u0438\u0435 \u043c\u0435\u0436"
          "\u0434\u0443 \u0431\u043b\u043e\u043a\u0430\u043c\u0438.";
      // The gap between the two paragraphs is the space after the first plus the space before the
      // second: 8 after and 4 before give 12. A negative sum is held at 0.
      return ui::div()
          .flex_col()
          .gap(ui::px(std::max(0.0f, t.spacing_before + t.spacing_after)))
          .child(ParagraphPreview(kFirst, t.first_line_indent))
          .child(ParagraphPreview(kSecond, t.first_line_indent));
    }
    case 8:
      return ui::div().flex_col().gap(ui::px(4)).child("1. A readable first item").child(
          "2. A second item shows the list rhythm");
    case 9: return ui::div().child("fn render_style() {\n    apply_typography();\n}");
    case 10:
      return ui::div()
          .flex_col()
          .gap(ui::px(5))
          .child(ui::div().font_weight(600).child("Section                 Status"))
          .child(ui::div().border_t(1).border_color(p[Slot::border]).child("Typography              Ready"));
    default: {
      // Indexed by role, so Heading 1 takes entry 1. The empty first entry keeps the indexes
      // aligned, since role 0 has its own case above.
      static constexpr std::array<std::string_view, 7> kSamples = {
          "", "A clear document title", "A useful section heading", "A focused subsection",
          "A detailed topic \u00b7 \u041f\u043e\u0434\u0440\u0430\u0437\u0434\u0435\u043b",
          "A supporting detail \u00b7 \u0414\u0435\u0442\u0430\u043b\u0438",
          "A final note \u00b7 \u041f\u0440\u0438\u043c\u0435\u0447\u0430\u043d\u0438\u0435"};
      // Blockquote comes after the last heading and has no entry in the table, so it is handled
      // before the lookup, whose clamp would give it the text of Heading 6.
      if (s.selected_role == 7) return ui::div().child("A quoted passage with deliberate rhythm.");
      return ui::div().child(std::string(kSamples[std::min<std::size_t>(s.selected_role, 6)]));
    }
  }
}

// Shows the edited style, so a change is visible here on the next render. The role's spacing
// before and after is added to a fixed inset of 14 px: a spacing of 6 gives 20 px of padding.
ui::AnyElement render_preview_panel(PageContext& pc, bool compact, float width) {
  const SettingsWindow& s = pc.s;
  const InterfacePalette& p = pc.p;
  const ds::RoleTypography t = typography(s);
  auto sample = ui::div()
                    .flex_col()
                    .rounded(8)
                    .border(1)
                    .border_color(p[Slot::border])
                    .bg(p[Slot::bg])
                    .pt(ui::px(t.spacing_before + 14))
                    .pb(ui::px(t.spacing_after + 14))
                    .px_(ui::px(16))
                    .font_family(block_editor::resolve_font_family(t.font_family))
                    .text_size(t.font_size)
                    .font_weight(static_cast<int>(std::lround(t.font_weight)))
                    .line_height(ui::px(t.line_height))
                    .text_color(p[Slot::text])
                    .child(role_sample(s, t, p));
  if (t.italic) sample = std::move(sample).italic();
  auto panel = ui::div().id("settings-style-preview-panel").flex_col().gap(ui::px(6)).min_w(ui::px(0));
  // In the compact layout the preview fills the pane and its tab serves as the title; otherwise it
  // is a side column of 240 px, or 280 px from a width of 1100 on.
  if (compact) {
    panel = std::move(panel).flex_1().min_h(ui::px(0)).py(ui::px(4)).px_(ui::px(12));
  } else {
    panel = std::move(panel)
                .flex_none()
                .w(ui::px(width < 1100 ? 240 : 280))
                .h_full()
                .p(ui::px(12))
                .child(ui::div()
                           .text_size(p.text_sizes[3])
                           .font_weight(600)
                           .text_color(p[Slot::text_muted])
                           .child("LIVE PREVIEW"));
  }
  return std::move(panel).child(ui::div()
                                    .id("settings-style-preview-scroll")
                                    .flex_col()
                                    .flex_1()
                                    .min_h(ui::px(0))
                                    .overflow_y_scroll()
                                    .child(std::move(sample)));
}

}  // namespace

// Lays out the whole page from the current state: style row, notices, role row, then parameters
// and preview. A low or narrow window gets tabs that show one pane at a time; a larger one shows
// everything side by side.
ui::AnyElement render_style_editor(SettingsWindow& s, float width, float height, const InterfacePalette& p,
                                   Window& window, SettingsCtx& cx) {
  // This list has to outlive `pc`, which refers to it; handlers get their own shared copy in
  // render_style_choice().
  const auto fonts = font_family_options(cx.app(), s.prefs.markup_font_family, s.prefs.meta_font_family);
  PageContext pc{s, p, window, cx, fonts};
  // Either dimension can force the compact layout, while the scope line below depends on height
  // alone. A window of 850 by 700 is compact but still shows that line.
  const bool compact = height < 600 || width < 900;
  const bool shortv = height < 600;
  const bool editable = is_editable_style_id(s.selected_style_id);
  const ds::RoleTypography t = typography(s);
  auto weak = cx.weak_entity();

  // Style section.
  auto context = ui::div()
                     .id("settings-style-context")
                     .flex_none()
                     .flex_col()
                     .gap(ui::px(4))
                     .py(ui::px(4))
                     .px_(ui::px(12))
                     .child(ui::div()
                                .flex_row()
                                .items_center()
                                .gap(ui::px(8))
                                .child(ui::div().w(ui::px(42)).flex_none().font_weight(600).child("Style"))
                                .child(ui::div().flex_1().min_w(ui::px(0)).child(render_style_choice(pc, StyleChoiceKind::Library)))
                                .child(ui::div().w(ui::px(100)).flex_none().child(render_style_choice(pc, StyleChoiceKind::Manage))));
  if (!shortv) {
    // The document style is tested first because it counts as editable and would otherwise get the
    // text for library styles.
    const std::string_view scope = s.selected_style_id == kDocumentStyleId
                                       ? "Current document only \u00b7 use Save to write style changes to the file."
                                   : !editable
                                       ? "Built-in \u00b7 read-only \u00b7 applied to the current document. Create a copy to customize."
                                       : "Local library style \u00b7 edits save on this device and apply to the current document.";
    context = std::move(context).child(ui::div()
                                           .id("settings-style-scope")
                                           .text_size(p.text_sizes[2])
                                           .text_color(p[Slot::text_muted])
                                           .child(std::string(scope)));
  }
  if (s.renaming) {
    context = std::move(context).child(
        ui::div()
            .flex_row()
            .items_center()
            .gap(ui::px(8))
            .child(ui::div().text_size(p.text_sizes[4]).child("Name"))
            .child(ui::div()
                       .id("settings-style-name")
                       .flex_1()
                       .min_w(ui::px(0))
                       .h(ui::px(32))
                       .px_(ui::px(8))
                       .flex_row()
                       .items_center()
                       .border(1)
                       .border_color(p[Slot::border])
                       .rounded(6)
                       .child(ui::div().flex_1().child(ui::view(s.style_name_input))))
            .child(activate_button(page_button(pc, "settings-style-name-done", "Done", false), weak,
                                     [](SettingsWindow& sw, Window&, SettingsCtx& c) {
                                       // An unchanged name is not written again. If saving fails,
                                       // the flag stays set, so the row remains open with the text
                                       // the user typed.
                                       if (sw.style_name_dirty) commit_style_edit(sw, c);
                                       if (!sw.style_name_dirty) sw.renaming = false;
                                       c.notify();
                                     })));
  }
  // This row appears after the first delete request; its button makes the second call to
  // delete_local_style(), which finds the id pending and deletes.
  if (s.pending_delete_id) {
    context = std::move(context).child(
        ui::div()
            .flex_row()
            .items_center()
            .gap(ui::px(8))
            .child(ui::div().flex_1().text_size(p.text_sizes[4]).child("Delete this local style?"))
            .child(activate_button(page_button(pc, "settings-style-delete-confirm", "Delete", false)
                                         .text_color(p[Slot::danger]),
                                     weak, [](SettingsWindow& sw, Window&, SettingsCtx& c) { delete_local_style(sw, c); })));
  }

  auto role_row = ui::div()
                      .id("settings-style-role-context")
                      .flex_none()
                      .flex_row()
                      .items_center()
                      .gap(ui::px(8))
                      .py(ui::px(4))
                      .px_(ui::px(12))
                      .child(ui::div().w(ui::px(80)).flex_none().whitespace_nowrap().text_size(p.text_sizes[4]).font_weight(600).child("Text element"))
                      .child(ui::div().flex_1().min_w(ui::px(0)).child(render_style_choice(pc, StyleChoiceKind::Role)));

  // Font and Paragraph panels.
  auto italic = app_ui::identified_button("settings-style-italic", p, t.italic).w(ui::px(66)).flex_none().child("Italic");
  // For a built-in style the button still shows whether the role is italic, but it has no handler
  // and no focus.
  if (editable)
    italic = activate_button(std::move(italic).track_focus(s.focus_for("settings-style-italic", cx.app())), weak,
                               [](SettingsWindow& sw, Window&, SettingsCtx& c) { toggle_role_italic(sw, c); });
  else
    italic = std::move(italic).text_color(p[Slot::text_muted]).cursor(ui::CursorStyle::Arrow);
  auto font_panel = ui::div()
                        .flex_col()
                        .gap(ui::px(8))
                        .child(ui::div()
                                   .flex_row()
                                   .gap(ui::px(8))
                                   .child(ui::div().flex_1().min_w(ui::px(0)).child(render_style_choice(pc, StyleChoiceKind::Font)))
                                   .child(std::move(italic)))
                        .child(ui::div()
                                   .flex_row()
                                   .gap(ui::px(8))
                                   .child(render_metric_steppers(pc, 0))
                                   .child(render_metric_steppers(pc, kFontWeightMetric)));
  // First-line indent, metric 5, is offered for the Paragraph role alone. Other roles get an empty
  // box of the same share, so the line height field keeps its width.
  auto paragraph_row1 = ui::div().flex_row().gap(ui::px(8)).child(render_metric_steppers(pc, 1));
  paragraph_row1 = s.selected_role == 0 ? std::move(paragraph_row1).child(render_metric_steppers(pc, 5))
                                        : std::move(paragraph_row1).child(ui::div().flex_1());
  auto paragraph_panel = ui::div()
                             .flex_col()
                             .gap(ui::px(8))
                             .child(std::move(paragraph_row1))
                             .child(ui::div()
                                        .flex_row()
                                        .gap(ui::px(8))
                                        .child(render_metric_steppers(pc, 2))
                                        .child(render_metric_steppers(pc, 3)));
  auto parameters = ui::div()
                        .id("settings-style-parameters")
                        .track_scroll(s.parameters_scroll)
                        .flex_1()
                        .min_h(ui::px(0))
                        .overflow_y_scroll()
                        .flex_col()
                        .gap(ui::px(12))
                        .py(ui::px(4))
                        .px_(ui::px(12));
  // Without compact mode both panels are shown one below the other; with it, just the one whose
  // tab is chosen. In the Preview pane neither is added.
  if (!compact || s.style_pane == StylePane::Font)
    parameters = std::move(parameters).child(render_style_panel("Font", compact, std::move(font_panel), p));
  if (!compact || s.style_pane == StylePane::Paragraph)
    parameters = std::move(parameters).child(render_style_panel("Paragraph", compact, std::move(paragraph_panel), p));

  auto main = ui::div().flex_1().min_w(ui::px(0)).h_full().flex_col().overflow_hidden().child(std::move(role_row));
  if (compact) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kPanes = {
        {{"settings-style-pane-font", "Font"}, {"settings-style-pane-paragraph", "Paragraph"},
         {"settings-style-pane-preview", "Preview"}}};
    auto tabs = ui::div().flex_none().flex_row().gap(ui::px(4)).px_(ui::px(12));
    for (std::size_t i = 0; i < kPanes.size(); ++i) {
      // The index is cast to StylePane, so the tabs have to stand in the order of that enum: Font,
      // Paragraph, Preview.
      const auto pane = static_cast<StylePane>(i);
      tabs = std::move(tabs).child(activate_button(
          page_button(pc, std::string(kPanes[i].first), std::string(kPanes[i].second), s.style_pane == pane).flex_1(),
          weak, [pane](SettingsWindow& sw, Window&, SettingsCtx& c) {
            // Changing the pane would hide the field being edited, so its text is committed first;
            // a refused number keeps the user on the pane with the field.
            if (sw.editing_metric && !commit_metric_input(sw, *sw.editing_metric, c)) return;
            sw.style_pane = pane;
            sw.open_style_menu = StyleChoiceKind::None;
            // Font and Paragraph share one scroll position, so the new pane starts at the top.
            sw.parameters_scroll.set_offset({0, 0});
            c.notify();
          }));
    }
    main = std::move(main).child(std::move(tabs));
    // In the compact layout the preview takes the place of the parameters instead of standing
    // beside them.
    if (s.style_pane == StylePane::Preview) main = std::move(main).child(render_preview_panel(pc, true, width));
    else main = std::move(main).child(std::move(parameters));
  } else {
    main = std::move(main).child(std::move(parameters));
  }
  auto content = ui::div().flex_1().min_h(ui::px(0)).flex_row().overflow_hidden().child(std::move(main));
  // The preview joins the row after the main column, which puts it at the right edge.
  if (!compact) content = std::move(content).child(render_preview_panel(pc, false, width));
  auto page = ui::div()
                  .w_full()
                  .max_w(ui::px(900))
                  .h_full()
                  .flex_col()
                  .overflow_hidden()
                  .child(std::move(context))
                  .child(std::move(content));
  return ui::div().id("settings-styles").size_full().flex_row().justify_center().child(std::move(page));
}

}  // namespace nuv::inspector
