// The compound graph a state diagram becomes for the layered layout: one
// node per state, start and end dots per level, composites and their regions
// as clusters, and hidden anchors that route transitions into and out of
// composites.
#include <algorithm>

#include "platform/graph_layout/graph_layout.h"
#include "plovex_diagrams/state/state.h"

namespace plovex_diagrams::state {

namespace gl = platform::graph_layout;

namespace {

// A label that is set but empty is used as it is; the id stands in only when there is no label.
std::string display_text(const State& s) { return s.label ? *s.label : s.id; }

// Does not register the node: the caller must enter it in node_map under its name, or transitions
// cannot find it.
std::size_t add_child(StateGraphContext& ctx, double w, double h, const std::optional<ParentScope>& parent) {
  auto n = ctx.graph->add_node(w, h);
  if (parent) ctx.graph->set_parent(n, parent->node);
  return n;
}

// The -1 marks an edge with no transition behind it, which the layout skips when it collects the
// routes to draw.
void add_routing_edge(StateGraphContext& ctx, std::size_t from, std::size_t to) {
  ctx.graph->add_edge(from, to, gl::EdgeSettings{});
  ctx.edge_transition.push_back(-1);
}

bool any_from(const std::vector<Transition>& ts, std::string_view id) {
  return std::any_of(ts.begin(), ts.end(), [&](const Transition& t) { return t.from == id; });
}

}  // namespace

// Adds nodes first and transitions last, recursing into composites in between, so inner
// transitions enter the graph before outer ones. The pointers put into added refer to the caller's
// transitions, which must outlive them.
void add_level_to_graph(const std::vector<State>& states, const std::vector<Transition>& transitions,
                        const std::optional<ParentScope>& parent, StateGraphContext& ctx,
                        std::vector<const Transition*>& added) {
  // Keeps the dots of different levels apart: "[*]_start" at the top, "C0.[*]_start" inside
  // composite C0, "C0._region_1.[*]_start" in its second region.
  const std::string prefix = parent ? parent->name + "." : std::string();
  const std::string start_name = prefix + "[*]_start";
  const std::string end_name = prefix + "[*]_end";
  auto& g = *ctx.graph;
  // A level gets a start dot only if one of its own transitions leaves "[*]", and an end dot only
  // if one enters it.
  if (any_from(transitions, "[*]")) ctx.node_map[start_name] = add_child(ctx, 16, 16, parent);
  if (std::any_of(transitions.begin(), transitions.end(), [](const Transition& t) { return t.to == "[*]"; }))
    ctx.node_map[end_name] = add_child(ctx, 16, 16, parent);

  for (const auto& s : states) {
    double w = 16, h = 16;
    switch (s.kind) {
      case StateKind::Simple: {
        // The padding is 16 on the left and right and 8 above and below, so a 40 by 14 label gives
        // a 72 by 30 box.
        auto m = measure_label(display_text(s), ctx.metrics, ctx.state_font_size);
        w = m.width + 32;
        h = m.height + 16;
        break;
      }
      case StateKind::Fork:
      case StateKind::Join: w = 70; h = 7; break;
      case StateKind::Choice: w = 28; h = 28; break;
      case StateKind::Start:
      case StateKind::End:
      case StateKind::History: break;
      case StateKind::Composite: {
        const auto& b = s.body;
        // Without states or transitions of its own the composite gets a label-sized box; otherwise
        // it starts at zero size and takes its extent from its contents.
        const bool has_body = !b.states.empty() || !b.transitions.empty();
        auto m = measure_label(display_text(s), ctx.metrics, ctx.state_font_size);
        auto node = add_child(ctx, has_body ? 0 : m.width + 32, has_body ? 0 : m.height + 16, parent);
        ctx.node_map[s.id] = node;
        if (has_body || !b.regions.empty()) {
          // A child as wide as the label and without height keeps the composite at least as wide
          // as its title. It is hidden, so no state is drawn for it.
          auto title = g.add_node(m.width, 0);
          g.set_parent(title, node);
          std::string name = s.id + ".[title]";
          ctx.hidden.insert(name);
          ctx.node_map[name] = title;
        }
        const std::string entry = s.id + ".[*]_start";
        const std::string exit = s.id + ".[*]_end";
        if (!b.regions.empty()) {
          for (std::size_t i = 0; i < b.regions.size(); ++i) {
            auto r = g.add_node(0, 0);
            g.set_parent(r, node);
            // region_start_anchors rebuilds this name to find the region's start dot, so both must
            // use the same format.
            std::string name = s.id + "._region_" + std::to_string(i);
            ctx.hidden.insert(name);
            ctx.node_map[name] = r;
            add_level_to_graph(b.regions[i].states, b.regions[i].transitions, ParentScope{r, name}, ctx, added);
          }
          // Needs the regions' levels in node_map already. The hidden entry node leads to the
          // start dot of each region that has one, so a transition into the composite is ranked
          // ahead of them.
          auto anchors = region_start_anchors(s, b.regions.size(), ctx.node_map);
          if (!anchors.empty() && !ctx.node_map.contains(entry)) {
            auto a = g.add_node(16, 16);
            g.set_parent(a, node);
            ctx.hidden.insert(entry);
            ctx.node_map[entry] = a;
            for (auto target : anchors) add_routing_edge(ctx, a, target);
          }
          // Needed only when a transition at this level leaves the composite. The last written
          // state of each non-empty region leads to the hidden exit, which places the exit after
          // them.
          if (any_from(transitions, s.id) && !ctx.node_map.contains(exit)) {
            auto e = g.add_node(16, 16);
            g.set_parent(e, node);
            ctx.hidden.insert(exit);
            ctx.node_map[exit] = e;
            for (const auto& region : b.regions) {
              if (region.states.empty()) continue;
              if (auto it = ctx.node_map.find(region.states.back().id); it != ctx.node_map.end())
                add_routing_edge(ctx, it->second, e);
            }
          }
        } else {
          add_level_to_graph(b.states, b.transitions, ParentScope{node, s.id}, ctx, added);
        }
        // Covers a composite without regions whose body has no final dot. Where the region branch
        // made an exit, or the body has its own end dot, the name is already taken and nothing is
        // added.
        if (!ctx.node_map.contains(exit) && any_from(transitions, s.id)) {
          auto e = g.add_node(16, 16);
          g.set_parent(e, node);
          ctx.hidden.insert(exit);
          ctx.node_map[exit] = e;
          if (!b.states.empty())
            if (auto it = ctx.node_map.find(b.states.back().id); it != ctx.node_map.end())
              add_routing_edge(ctx, it->second, e);
        }
        // The composite's node is already added and registered, so the shared code after the
        // switch must not add a second one.
        continue;
      }
    }
    auto n = g.add_node(w, h);
    ctx.node_map[s.id] = n;
    if (parent) g.set_parent(n, parent->node);
  }

  // Has to follow the loop over the states: the redirection below looks for entry and exit names
  // that the nested levels have just registered.
  for (const auto& t : transitions) {
    std::string source = t.from == "[*]" ? start_name : t.from;
    std::string target = t.to == "[*]" ? end_name : t.to;
    // Transitions attach to a composite's inner dots or anchors where they exist: "S0 --> C0"
    // becomes "S0 --> C0.[*]_start". Without such a node the edge goes to the composite itself.
    if (t.from != "[*]" && ctx.node_map.contains(t.from + ".[*]_end")) source = t.from + ".[*]_end";
    if (t.to != "[*]" && ctx.node_map.contains(t.to + ".[*]_start")) target = t.to + ".[*]_start";
    auto a = ctx.node_map.find(source), b = ctx.node_map.find(target);
    // A transition with an unknown end is left out of both the graph and added.
    if (a == ctx.node_map.end() || b == ctx.node_map.end()) continue;
    gl::EdgeSettings es;
    if (t.label) {
      auto m = measure_label(*t.label, ctx.metrics, ctx.label_font_size);
      // Leaves 4 units free on each side of the text, so a label 30 wide reserves 38.
      es.label_width = m.width + 8;
      es.label_height = m.height + 8;
      // On its edge: a label set beside it reads as belonging to whichever
      // edge passes nearest, often another one.
      es.label_pos = gl::LabelPos::Center;
    }
    g.add_edge(a->second, b->second, es);
    // The index is taken before the push, so it names the slot t is about to fill. The layout
    // looks this list up by edge id, so one entry must follow each add_edge.
    ctx.edge_transition.push_back(static_cast<std::ptrdiff_t>(added.size()));
    added.push_back(&t);
  }
}

// Searches depth first and stops at the first state with this id. Zero means not found, not a
// composite, or no regions, and a zero from a nested search lets the loop go on to the next
// sibling.
std::size_t region_count(const std::vector<State>& states, std::string_view name) {
  for (const auto& s : states) {
    if (s.id == name) return s.kind == StateKind::Composite ? s.body.regions.size() : 0;
    if (s.kind == StateKind::Composite)
      if (auto n = region_count(s.body.states, name)) return n;
  }
  return 0;
}

// Lists a composite's own notes before those of the composites inside it. Top-level notes are not
// included; the layout puts them in front itself. The pointers refer into states.
void collect_nested_notes(const std::vector<State>& states, std::vector<const StateNote*>& out) {
  for (const auto& s : states) {
    if (s.kind != StateKind::Composite) continue;
    for (const auto& n : s.body.notes) out.push_back(&n);
    collect_nested_notes(s.body.states, out);
  }
}

namespace {
// Outer states come before the ones inside them, and a state without classes still gets an entry.
void collect_classes_into(const std::vector<State>& states,
                          std::vector<std::pair<std::string, std::vector<std::string>>>& out) {
  for (const auto& s : states) {
    out.emplace_back(s.id, s.classes);
    if (s.kind == StateKind::Composite) collect_classes_into(s.body.states, out);
  }
}
}  // namespace

std::vector<std::pair<std::string, std::vector<std::string>>> collect_state_classes(const std::vector<State>& states) {
  std::vector<std::pair<std::string, std::vector<std::string>>> out;
  collect_classes_into(states, out);
  return out;
}

// The views point at the keys of the map passed in, so it must outlive the result. If two names
// share a node, the first one met is kept.
std::map<std::size_t, std::string_view> node_names(const NodeMap& map) {
  std::map<std::size_t, std::string_view> out;
  for (const auto& [name, id] : map) out.emplace(id, name);
  return out;
}

// Regions without a start dot are skipped, so the result can be shorter than regions: with two
// regions and a "[*]" source only in the second, it holds one node.
std::vector<std::size_t> region_start_anchors(const State& composite, std::size_t regions, const NodeMap& map) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < regions; ++i)
    if (auto it = map.find(composite.id + "._region_" + std::to_string(i) + ".[*]_start"); it != map.end())
      out.push_back(it->second);
  return out;
}

}  // namespace plovex_diagrams::state
