// The sequence layout: columns fixed before one top-to-bottom pass over the
// statements; afterwards only a shift to the right for notes that stick out
// on the left.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "plovex_diagrams/sequence/sequence.h"

namespace plovex_diagrams::sequence {

namespace {

using Stacks = std::map<std::string, std::vector<std::pair<double, ActivationMark>>>;

// Stops at the first alphabetic character above U+00A9. text_width measures a second time just for
// such text, so plain ASCII labels cost one measurement.
bool has_latin_proxy_letters(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    char32_t ch = next_code_point(text, i);
    if (ch > 0xA9 && tokens::is_unicode_alphabetic(ch)) return true;
  }
  return false;
}

// The index is also the column number. With duplicate ids the first one wins.
std::optional<std::size_t> position_of(const std::vector<SequenceParticipant>& ps, std::string_view id) {
  for (std::size_t i = 0; i < ps.size(); ++i)
    if (ps[i].id == id) return i;
  return std::nullopt;
}

// Raises the gaps between columns so that message texts fit, going down into blocks. Messages to
// self, without text or with an unknown id leave the gaps alone; self messages are covered later
// by self_extent.
void widen_gaps(const std::vector<SequenceItem>& items, const std::vector<SequenceParticipant>& ps,
                const TextMetrics& metrics, const TextFont& font, std::vector<double>& gaps) {
  for (const auto& item : items) {
    if (const auto* m = std::get_if<SequenceMessage>(&item)) {
      if (m->from == m->to || !m->text) continue;
      auto i = position_of(ps, m->from), j = position_of(ps, m->to);
      if (!i || !j) continue;
      double t = text_width(metrics, *m->text, font).width;
      std::size_t lo = std::min(*i, *j), hi = std::max(*i, *j);
      // Spreads the text over the gaps it crosses: 220 px between columns 1 and 4 needs (220 + 20)
      // / 3 = 80 for each of gaps 1 to 3. Different ids have different first positions, so hi - lo
      // is at least 1.
      double d = (t + 20) / static_cast<double>(hi - lo);
      for (std::size_t k = lo; k < hi; ++k) gaps[k] = std::max(gaps[k], d);
    } else if (const auto* b = std::get_if<SequenceBlock>(&item)) {
      for (const auto& s : b->sections) widen_gaps(s.items, ps, metrics, font, gaps);
    }
  }
}

// Walks the statements from top to bottom and appends messages, notes, blocks and activation bars
// to the output. The participant boxes must already be in `out`, because centre() reads the
// columns from there. The caller sets cursor below the boxes, runs items() and then close_open().
class Walk {
 public:
  Walk(const SequenceDiagram& d, const TextMetrics& metrics, const RenderOptions& options, SequenceLayout& out)
      : d_(d), metrics_(metrics), out_(out) {
    message_font_ = font_at(options.text_size(3), std::nullopt);
    note_font_ = font_at(options.text_size(2), std::nullopt);
    if (d.numbering) {
      numbering_ = true;
      next_number_ = d.numbering->start;
      step_ = d.numbering->step;
    }
  }

  // The y reached so far; statements move it down, and bars take their top and bottom from it.
  double cursor = 0;
  // Right edge of the widest self-message text, which may reach past the last column; layout()
  // widens the picture by it.
  double self_extent = 0;
  // Open activations per participant as (top y, start mark), innermost last. An entry may stay in
  // the map with an empty stack.
  Stacks stacks;

  void items(const std::vector<SequenceItem>& list) {
    for (const auto& item : list) {
      if (const auto* m = std::get_if<SequenceMessage>(&item)) message(*m);
      else if (const auto* n = std::get_if<SequenceNote>(&item)) note(*n);
      else if (const auto* a = std::get_if<SequenceActivation>(&item)) activation(*a);
      else block(std::get<SequenceBlock>(item));
    }
  }

  // Ends the bars still open after the last statement at the final cursor, innermost first. Their
  // end mark has kind 2, as no message (kind 0) or activation statement (kind 1) closes them.
  void close_open() {
    for (const auto& id : open_activation_ids(stacks)) {
      auto& stack = stacks[id];
      while (!stack.empty()) {
        auto [top, mark] = stack.back();
        stack.pop_back();
        out_.activations.push_back(ActivationBar{mark, ActivationMark{2, 0}, id, centre(id), top, cursor});
      }
    }
  }

 private:
  const SequenceDiagram& d_;
  const TextMetrics& metrics_;
  SequenceLayout& out_;
  TextFont message_font_, note_font_;
  bool numbering_ = false;
  std::uint32_t next_number_ = 0, step_ = 0;
  std::size_t statement_counter_ = 0;

  // An id without a box yields 0, as does the empty id that note() passes for a note without ids,
  // unless a participant bears it.
  double centre(std::string_view id) const {
    for (const auto& b : out_.participants)
      if (b.id == id) return b.x;
    return 0;
  }

  bool active(const std::string& id) const {
    auto it = stacks.find(id);
    return it != stacks.end() && !it->second.empty();
  }

  // Closes the innermost bar of the participant; with nothing open the request is ignored.
  void close_activation(const std::string& id, ActivationMark end) {
    auto it = stacks.find(id);
    if (it == stacks.end() || it->second.empty()) return;
    auto [top, mark] = it->second.back();
    it->second.pop_back();
    out_.activations.push_back(ActivationBar{mark, end, id, centre(id), top, cursor});
  }

  void message(const SequenceMessage& m) {
    cursor += 40;
    MessageLayout ml;
    ml.y = cursor;
    ml.text = m.text;
    ml.line = m.line;
    ml.head = m.head;
    ml.self = m.from == m.to;
    double from_x = centre(m.from), to_x = centre(m.to);
    ml.start_x = from_x;
    ml.end_x = to_x;
    if (!ml.self) {
      bool rightward = to_x > from_x;
      if (active(m.from)) ml.start_x += rightward ? 5 : -5;
      if (active(m.to) || m.activate_target) ml.end_x += rightward ? -5 : 5;
    } else if (active(m.from)) {
      ml.start_x += 5;
      ml.end_x += 5;
    }
    if (m.text) ml.text_width = text_width(metrics_, *m.text, message_font_).width;
    if (numbering_) {
      ml.number = next_number_;
      // The message has already taken its number, so a start of 10 with step 5 gives 10, 15, 20.
      // The sum is unsigned 32-bit and wraps on overflow.
      next_number_ += step_;
    }
    // Taken before the push, so it is this message's own position, which the activation marks
    // below refer to.
    std::size_t index = out_.messages.size();
    out_.messages.push_back(ml);
    if (ml.self) {
      // Room for the loop back to the same lifeline. It is added before the activation below, so a
      // bar opened by a self message starts under the loop.
      cursor += 30;
      if (m.text) self_extent = std::max(self_extent, ml.start_x + 40 + 1 + ml.text_width);
    }
    if (m.activate_target) stacks[m.to].emplace_back(cursor, ActivationMark{0, index});
    if (m.deactivate_source) close_activation(m.from, ActivationMark{0, index});
  }

  void note(const SequenceNote& n) {
    cursor += 40;
    TextSize t = text_width(metrics_, n.text, note_font_);
    NoteLayout nl;
    nl.text = n.text;
    nl.width = t.width + 20;
    nl.height = t.height + 20;
    const auto& ids = n.placement.ids;
    switch (n.placement.kind) {
      case NotePlacement::Kind::LeftOf:
        // x is the note's left edge, so a wide note beside the first column can go negative here;
        // layout() shifts the picture afterwards.
        nl.x = centre(ids.empty() ? std::string_view{} : ids.front()) - nl.width - 10;
        break;
      case NotePlacement::Kind::RightOf:
        nl.x = centre(ids.empty() ? std::string_view{} : ids.front()) + 10;
        break;
      case NotePlacement::Kind::Over:
        if (ids.size() <= 1) {
          nl.x = centre(ids.empty() ? std::string_view{} : ids.front()) - nl.width / 2;
        } else {
          // Ids may come in any order, so the outermost centres are searched for: with 100 and 300
          // and a note 80 px wide, x is 200 - 40 = 160.
          double lo = centre(ids.front()), hi = lo;
          for (const auto& id : ids) {
            double c = centre(id);
            lo = std::min(lo, c);
            hi = std::max(hi, c);
          }
          nl.x = (lo + hi) / 2 - nl.width / 2;
        }
        break;
    }
    nl.y = cursor;
    cursor += nl.height;
    out_.notes.push_back(std::move(nl));
  }

  void activation(const SequenceActivation& a) {
    // The counter rises for activate and deactivate alike, even when a deactivate finds nothing to
    // close. The cursor stays where it is.
    ActivationMark mark{1, statement_counter_++};
    if (a.active) stacks[a.id].emplace_back(cursor, mark);
    else close_activation(a.id, mark);
  }

  void block(const SequenceBlock& b) {
    // Nested blocks add themselves while the sections are walked. Remembering the place and
    // inserting there puts the outer block before its inner ones, which a plain push at the end
    // would reverse.
    std::size_t at = out_.blocks.size();
    BlockLayout bl;
    bl.kind = b.kind;
    bl.label = b.label;
    double top = cursor + 20;
    cursor = top + 24;
    for (std::size_t i = 0; i < b.sections.size(); ++i) {
      if (i > 0) {
        // Under the section's last message line, not on it.
        bl.dividers.push_back(SectionDivider{b.sections[i].label, cursor + 12});
        cursor += 24;
      }
      items(b.sections[i].items);
    }
    cursor += 12;
    // A frame spans the full row of participants, whichever of them its messages use. Without
    // participants it has zero width at x = 20.
    double left = 20, right = 20;
    if (!out_.participants.empty()) {
      const auto& first = out_.participants.front();
      const auto& last = out_.participants.back();
      left = first.x - first.width / 2 - 12;
      right = last.x + last.width / 2 + 12;
    }
    bl.x = left;
    bl.y = top;
    bl.width = right - left;
    bl.height = cursor - top;
    out_.blocks.insert(out_.blocks.begin() + static_cast<std::ptrdiff_t>(at), std::move(bl));
  }
};

}  // namespace

// Takes the larger width of the text and its Latin proxy, so the result is not narrower than the
// plain measurement; the height comes from the original text.
TextSize text_width(const TextMetrics& metrics, std::string_view text, const TextFont& font) {
  TextSize s = measure_label(text, metrics, font.size);
  if (has_latin_proxy_letters(text)) {
    TextSize p = measure_label(tokens::latin_proxy_text(text), metrics, font.size);
    s.width = std::max(s.width, p.width);
  }
  return s;
}

// A label of 100 by 20 px gives a box of 132 by 40, or 132 by 74 for an actor. Short labels are
// held at a width of 56.
std::vector<std::pair<double, double>> participant_sizes(const std::vector<SequenceParticipant>& participants,
                                                         const TextMetrics& metrics, const TextFont& font) {
  std::vector<std::pair<double, double>> out;
  out.reserve(participants.size());
  for (const auto& p : participants) {
    TextSize s = text_width(metrics, p.label, font);
    double w = std::max(56.0, std::max(s.width + 32, 50.0));
    double h = s.height + (p.kind == ParticipantKind::Actor ? 54 : 20);
    out.emplace_back(w, h);
  }
  return out;
}

std::vector<Lifeline> lifelines(const std::vector<ParticipantBox>& boxes, double top, double bottom) {
  std::vector<Lifeline> out;
  out.reserve(boxes.size());
  for (const auto& b : boxes) out.push_back(Lifeline{b.id, b.x, top, bottom});
  return out;
}

// Ids come in map order, which fixes the order of the bars close_open() adds. Ids whose stack has
// been emptied are included, so callers must check.
std::vector<std::string> open_activation_ids(
    const std::map<std::string, std::vector<std::pair<double, ActivationMark>>>& stacks) {
  std::vector<std::string> out;
  out.reserve(stacks.size());
  for (const auto& [id, stack] : stacks) out.push_back(id);
  return out;
}

// The order of steps matters: box sizes and gaps give the centres, the centres must stand before
// the walk, and the shift must come before the bottom row and lifelines are derived from the
// participants.
SequenceLayout layout(const SequenceDiagram& d, const TextMetrics& metrics, const RenderOptions& options) {
  SequenceLayout out;
  out.title = d.title;
  out.title_top = 20;
  const TextFont participant_font = font_at(options.text_size(1), std::nullopt, true);
  const TextFont message_font = font_at(options.text_size(3), std::nullopt);
  const TextFont title_font = font_at(options.text_size(6), std::nullopt, true);

  auto sizes = participant_sizes(d.participants, metrics, participant_font);
  double tallest = 0;
  for (const auto& s : sizes) tallest = std::max(tallest, s.second);

  std::size_t n = d.participants.size();
  // The test for n > 0 keeps the unsigned n - 1 from wrapping when there are no participants.
  std::vector<double> gaps(n > 0 ? n - 1 : 0, 60.0);
  widen_gaps(d.items, d.participants, metrics, message_font, gaps);

  std::vector<double> centres(n);
  for (std::size_t k = 0; k < n; ++k) {
    // Widths of 56 and 132 with a gap of 60 give centres at 28 + 20 = 48 and 48 + 28 + 60 + 66 =
    // 202.
    if (k == 0) centres[0] = sizes[0].first / 2 + 20;
    else centres[k] = centres[k - 1] + sizes[k - 1].first / 2 + gaps[k - 1] + sizes[k].first / 2;
  }

  double top = 20;
  if (d.title) top = text_width(metrics, *d.title, title_font).height + 10 + 20;

  out.participants.reserve(n);
  for (std::size_t k = 0; k < n; ++k) {
    const auto& p = d.participants[k];
    out.participants.push_back(ParticipantBox{p.id, p.label, centres[k], top, sizes[k].first, tallest, p.kind});
  }

  Walk walk(d, metrics, options, out);
  walk.cursor = top + tallest;
  walk.items(d.items);
  walk.close_open();

  double right = n > 0 ? out.participants.back().x + out.participants.back().width / 2 : 0;
  // Starts at 0, so only notes past the left edge cause a shift: a note at -35 moves everything
  // right by 35 and itself ends at 0.
  double lowest = 0;
  for (const auto& note : out.notes) {
    lowest = std::min(lowest, note.x);
    right = std::max(right, note.x + note.width);
  }
  // Both values are still unshifted here; the final width adds the shift once.
  right = std::max(right, walk.self_extent);
  double shift = lowest < 0 ? -lowest : 0;
  if (shift > 0) {
    for (auto& b : out.participants) b.x += shift;
    for (auto& m : out.messages) {
      m.start_x += shift;
      m.end_x += shift;
    }
    for (auto& a : out.activations) a.x += shift;
    for (auto& note : out.notes) note.x += shift;
    for (auto& b : out.blocks) b.x += shift;
  }

  double bottom = walk.cursor + 20;
  // Copied after the shift, so the bottom boxes stand exactly under the top ones and only y
  // differs.
  out.bottom_participants = out.participants;
  for (auto& b : out.bottom_participants) b.y = bottom;
  out.lifelines = lifelines(out.participants, top + tallest, bottom);
  out.width = n > 0 ? right + shift + 20 : 40;
  out.height = bottom + tallest + 20;
  return out;
}

SequenceLayout layout_default(const SequenceDiagram& diagram, const RenderOptions& options) {
  return layout(diagram, kDefaultMetrics, options);
}

}  // namespace plovex_diagrams::sequence
