// Git-graph reader and renderer.
#include "plovex_diagrams/gitgraph/gitgraph.h"

#include <algorithm>
#include <map>
#include <unordered_map>

#include "plovex_diagrams/charts/chart_common.h"
#include "plovex_diagrams/text_measure.h"
#include "plovex_diagrams/tokens.h"

namespace plovex_diagrams::gitgraph {

namespace {

// Looks for the type anywhere in the arguments, with one space or none after the colon. Reverse is
// tested first, so it wins over Highlight whichever is written first; anything else is Normal.
CommitType commit_type(std::string_view args) {
  auto has = [&](std::string_view t) { return args.find(t) != std::string_view::npos; };
  if (has("type: REVERSE") || has("type:REVERSE")) return CommitType::Reverse;
  if (has("type: HIGHLIGHT") || has("type:HIGHLIGHT")) return CommitType::Highlight;
  return CommitType::Normal;
}

// Splits at the first space or tab. The second part is nullopt when there is no blank at all, and
// may itself begin with further blanks.
std::pair<std::string_view, std::optional<std::string_view>> cut_at_blank(std::string_view t) {
  std::size_t at = t.find_first_of(" \t");
  if (at == std::string_view::npos) return {t, std::nullopt};
  return {t.substr(0, at), t.substr(at + 1)};
}

// Accepts an optional sign followed by digits only, within the 32-bit range; a lone sign, an empty
// value or any other character gives nullopt.
std::optional<std::int32_t> read_order(const std::optional<std::string>& v) {
  if (!v || v->empty()) return std::nullopt;
  std::string_view t = *v;
  bool negative = false;
  if (t.front() == '+' || t.front() == '-') {
    negative = t.front() == '-';
    t.remove_prefix(1);
  }
  if (t.empty()) return std::nullopt;
  std::int64_t value = 0;
  for (char ch : t) {
    if (ch < '0' || ch > '9') return std::nullopt;
    value = value * 10 + (ch - '0');
    // Checked after each digit so that a long run of digits cannot overflow the 64-bit value.
    // 2147483648 still passes here because it is valid with a minus sign; the range test below
    // refuses it without one.
    if (value > 2147483648LL) return std::nullopt;
  }
  if (negative) value = -value;
  if (value > 2147483647LL || value < -2147483648LL) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

double width_of(std::string_view t, double size) { return measure_text(t, kDefaultMetrics, size).width; }

}  // namespace

// A key with nothing after it gives an empty string, whereas a missing key or an unclosed quote
// gives nullopt. An unquoted value ends at its first blank, so "id: two words" yields "two".
std::optional<std::string> keyed_value(std::string_view args, std::string_view key) {
  std::size_t at = args.find(key);
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view rest = tokens::trim(args.substr(at + key.size()));
  if (!rest.empty() && rest.front() == '"') {
    std::size_t close = rest.find('"', 1);
    if (close == std::string_view::npos) return std::nullopt;
    return std::string(rest.substr(1, close - 1));
  }
  return std::string(cut_at_blank(rest).first);
}

// Reads the header keyword and an optional direction, then one statement per line. Apart from a
// missing keyword, the only error raised here is too many statements; lines that match no
// statement are passed over.
std::expected<GitGraphDiagram, ParseError> parse(std::string_view text) {
  tokens::Cursor c(text);
  tokens::repeat(c);
  if (!c.starts_with("gitGraph"))
    return std::unexpected(ParseError::create(ErrorKind::plain(ErrorTag::UnexpectedToken), c.pos, c.pos, text));
  c.pos += 8;
  while (c.peek() == ' ' || c.peek() == '\t') ++c.pos;
  GitGraphDiagram d;
  // The blank before the direction is optional, and without a known direction the orientation
  // stays LR. Whatever is left on the header line is read as a line of its own by the loop below,
  // so the colon in "LR:" is simply passed over.
  if (c.remaining() >= 2) {
    if (c.starts_with("LR")) c.pos += 2;
    else if (c.starts_with("TB")) { c.pos += 2; d.orientation = GitGraphOrientation::TB; }
    else if (c.starts_with("BT")) { c.pos += 2; d.orientation = GitGraphOrientation::BT; }
  }
  for (;;) {
    tokens::repeat(c);
    if (c.at_end()) break;
    // Kept for the limit error, because the cursor moves past the line before the line is
    // interpreted.
    std::size_t line_start = c.pos;
    std::string_view rest = c.rest();
    std::size_t lf = rest.find('\n');
    std::string_view line = tokens::trim(lf == std::string_view::npos ? rest : rest.substr(0, lf));
    // Moving on first means that each continue below goes to the next line instead of reading this
    // one again.
    c.pos += lf == std::string_view::npos ? rest.size() : lf + 1;
    if (line.empty()) continue;
    auto args = [&](std::size_t n) { return tokens::trim(line.substr(n)); };
    std::optional<GitStatement> st;
    // Keywords are matched as bare prefixes with no word boundary: "commits" is a commit, and
    // "merged" merges a branch named "d".
    if (line.starts_with("commit")) {
      std::string_view a = args(6);
      st = Commit{keyed_value(a, "id:"), keyed_value(a, "tag:"), commit_type(a)};
    } else if (line.starts_with("branch")) {
      // A branch name ends at the first blank, while checkout and switch take the whole rest of
      // the line as the name.
      auto [name, remainder] = cut_at_blank(args(6));
      Branch b{std::string(name), std::nullopt};
      if (remainder) b.order = read_order(keyed_value(*remainder, "order:"));
      st = std::move(b);
    } else if (line.starts_with("checkout")) {
      st = Checkout{std::string(args(8))};
    } else if (line.starts_with("switch")) {
      st = Checkout{std::string(args(6))};
    } else if (line.starts_with("merge")) {
      auto [branch, remainder] = cut_at_blank(args(5));
      Merge m{std::string(branch), std::nullopt, std::nullopt, CommitType::Normal};
      if (remainder) {
        m.id = keyed_value(*remainder, "id:");
        m.tag = keyed_value(*remainder, "tag:");
        m.type = commit_type(*remainder);
      }
      st = std::move(m);
    } else if (line.starts_with("cherry-pick")) {
      std::string_view a = args(11);
      st = CherryPick{keyed_value(a, "id:"), keyed_value(a, "tag:")};
    }
    if (!st) continue;
    // Only recognised statements count towards the limit. The check stands before the push, so
    // 10000 are accepted and the next one fails.
    if (d.statements.size() >= kMaxStatements)
      return std::unexpected(charts::limit_error("more than 10000 git-graph statements", text, line_start));
    d.statements.push_back(std::move(*st));
  }
  return d;
}

// Walks the statements with a current branch and a map from branch name to the index of its newest
// commit. A parent is taken from that map before the new commit is entered, so a parent index is
// smaller than the index of its child; render indexes the list with it directly.
std::vector<GitCommit> replay(const GitGraphDiagram& d) {
  std::vector<GitCommit> commits;
  std::unordered_map<std::string, std::size_t> head;
  std::string current = "main";
  auto head_of = [&](const std::string& b) -> std::optional<std::size_t> {
    auto it = head.find(b);
    if (it == head.end()) return std::nullopt;
    return it->second;
  };
  for (const auto& st : d.statements) {
    if (auto* c = std::get_if<Commit>(&st)) {
      commits.push_back({current, head_of(current), c->id, c->tag, false, c->type});
      head[current] = commits.size() - 1;
    } else if (auto* b = std::get_if<Branch>(&st)) {
      // A new branch starts at the current branch's newest commit. When there is none yet, the
      // name gets no head from here, and a first commit on a fresh name has no parent.
      if (auto h = head_of(current)) head[b->name] = *h;
      current = b->name;
    } else if (auto* co = std::get_if<Checkout>(&st)) {
      // The name need not have been declared; a commit on an unknown name simply starts a branch
      // without a parent.
      current = co->name;
    } else if (auto* m = std::get_if<Merge>(&st)) {
      // The parent is the head of the merged branch, not of the branch merged into. The tie to the
      // latter appears in render as the lane line between consecutive commits of one branch.
      // Merging an unknown name still makes a commit, without a parent.
      commits.push_back({current, head_of(m->branch), m->id, m->tag, true, m->type});
      head[current] = commits.size() - 1;
    } else if (auto* cp = std::get_if<CherryPick>(&st)) {
      // The id is kept as a label only; it is not looked up among the earlier commits.
      commits.push_back({current, head_of(current), cp->id, cp->tag, false, CommitType::Normal});
      head[current] = commits.size() - 1;
    }
  }
  return commits;
}

// Works in two coordinates, along the time axis and across the lanes, and turns them into x and y
// late, so one layout serves both directions. Positions and sizes are settled first; labels, lane
// lines, links and commit markers are then pushed in that order, so the markers come after the
// strokes that end at their centres.
Scene render(const GitGraphDiagram& d, const RenderOptions& o) {
  std::vector<GitCommit> commits = replay(d);
  if (commits.empty()) return charts::empty_scene();
  // Ends on the same name as current does in replay. It only picks the emphasised label, so a
  // branch without commits, which has no lane, emphasises nothing.
  std::string head_branch = "main";
  for (const auto& st : d.statements) {
    if (auto* b = std::get_if<Branch>(&st)) head_branch = b->name;
    else if (auto* c = std::get_if<Checkout>(&st)) head_branch = c->name;
  }
  std::map<std::string, std::size_t> lanes;  // iterated in byte order of the names
  std::vector<std::size_t> lane_of(commits.size());
  for (std::size_t i = 0; i < commits.size(); ++i) {
    // A branch takes the next lane number at its first commit, and emplace leaves a known branch
    // unchanged. With main first and feature second the lanes are 0 and 1, although the map visits
    // feature first.
    auto [it, fresh] = lanes.emplace(commits[i].branch, lanes.size());
    lane_of[i] = it->second;
  }
  const double size = o.text_size(4);
  // Room for the widest branch label, with 20 added for its padding and 20 as margin. The first
  // commit stands 25 beyond it along the time axis in both layouts.
  double W = 60;
  for (const auto& [name, lane] : lanes) W = std::max(W, width_of(name, size) + 20);
  W += 20;
  const bool lr = d.orientation == GitGraphOrientation::LR;
  const double L = static_cast<double>(lanes.size());
  // Commits stand 50 apart along the time axis; left to right, further
  // where their names or tags (centred on them) would otherwise meet.
  std::vector<double> along(commits.size());
  // Stays zero in the vertical layout, which leaves the commits 50 apart there. Left to right,
  // neighbours with extents 80 and 60 stand 140 / 2 + 10 = 80 apart.
  std::vector<double> extent(commits.size(), 0);
  if (lr)
    for (std::size_t i = 0; i < commits.size(); ++i) {
      if (commits[i].id) extent[i] = width_of(*commits[i].id, size);
      // The 12 is the padding of the tag's box, which is drawn that much wider than its text.
      if (commits[i].tag) extent[i] = std::max(extent[i], width_of(*commits[i].tag, size) + 12);
    }
  for (std::size_t i = 0; i < commits.size(); ++i)
    along[i] = i == 0 ? W + 25 : along[i - 1] + std::max(50.0, (extent[i - 1] + extent[i]) / 2 + 10);
  // Lanes stand 40 apart. Top to bottom, the branch names head the lanes
  // side by side, so lanes stand further apart where two names would meet,
  // and everything moves right where a commit name (left of its commit)
  // would start before the drawing does.
  std::vector<double> lane_at(lanes.size());
  // Indexed by lane number, so that neighbours here are neighbours in the drawing; the map itself
  // goes by name.
  std::vector<double> label_w(lanes.size());
  for (const auto& [name, lane] : lanes) label_w[lane] = width_of(name, size) + 20;
  for (std::size_t l = 0; l < lane_at.size(); ++l) {
    lane_at[l] = 60 + 40 * static_cast<double>(l);
    if (lr || l == 0) continue;
    const double meet = (label_w[l - 1] + label_w[l]) / 2;
    // Labels 70 and 50 wide need 60 between their centres, so their lanes stand 66 apart.
    lane_at[l] = lane_at[l - 1] + (meet > 40 ? meet + 6 : 40);
  }
  if (!lr) {
    // The first lane's label keeps 6 clear of the left edge. A commit name ends 14 left of its
    // commit and also keeps 6, so a name 70 wide on a lane at 60 asks for a shift of 30. The
    // largest need moves all lanes alike, which keeps their gaps.
    double shift = std::max(0.0, label_w.empty() ? 0.0 : label_w[0] / 2 + 6 - lane_at[0]);
    for (std::size_t i = 0; i < commits.size(); ++i)
      if (commits[i].id) shift = std::max(shift, width_of(*commits[i].id, size) + 14 + 6 - lane_at[lane_of[i]]);
    for (auto& x : lane_at) x += shift;
  }
  auto point = [&](std::size_t i) -> std::pair<double, double> {
    double a = along[i], c = lane_at[lane_of[i]];
    return lr ? std::pair{a, c} : std::pair{c, a};
  };
  Scene scene;
  if (lr) {
    scene.width = along.back() + std::max(105.0, extent.back() / 2 + 20);
    scene.height = 80 + 40 * L;
  } else {
    scene.width = W + 80 + 40 * L;
    // The last lane's name, and tags to the right of their commits.
    for (std::size_t l = 0; l < lane_at.size(); ++l) scene.width = std::max(scene.width, lane_at[l] + label_w[l] / 2 + 10);
    for (std::size_t i = 0; i < commits.size(); ++i)
      if (commits[i].tag)
        scene.width = std::max(scene.width, lane_at[lane_of[i]] + 12 + width_of(*commits[i].tag, size) + 12 + 10);
    scene.height = along.back() + 105;
  }
  scene.items.reserve(2 * lanes.size() + 5 * commits.size());
  const Rgba bg = o.background;
  auto lane_colour = [](std::size_t lane) { return charts::series_colour(lane); };

  for (const auto& [name, lane] : lanes) {
    double w = width_of(name, size), l = static_cast<double>(lane);
    // Left to right, the label's left edge is at 20 and its centre is on the lane, since 60 + 40 *
    // l equals lane_at there. Otherwise the labels stand in a row at y 30 above their lanes.
    double cx = lr ? (w + 20) / 2 + 20 : lane_at[lane], cy = lr ? 60 + 40 * l : 30;
    Rect r{cx, cy, w + 20, 20, 4, 4, {}};
    r.style.fill = lane_colour(lane);
    scene.push(std::move(r));
    scene.push(charts::text_at(TextAnchor::Middle, cx, cy, name, size, bg, name == head_branch));
  }
  // The keys are views into the branch names held by commits, so that list must not change while
  // this map is in use.
  std::unordered_map<std::string_view, std::vector<std::size_t>> by_branch;
  for (std::size_t i = 0; i < commits.size(); ++i) by_branch[commits[i].branch].push_back(i);
  for (const auto& [name, lane] : lanes) {
    const auto& list = by_branch[name];
    // Starts at the second commit, so a branch with a single commit gets no lane line.
    for (std::size_t k = 1; k < list.size(); ++k) {
      auto [x1, y1] = point(list[k - 1]);
      auto [x2, y2] = point(list[k]);
      Path p;
      p.segments = {MoveTo{x1, y1}, LineTo{x2, y2}};
      p.style.stroke = lane_colour(lane);
      p.style.stroke_width = 2;
      scene.push(std::move(p));
    }
  }
  // Where texts and tags stand, in (along, across) terms, for the links
  // that pass them.
  struct Span {
    double a0, a1, c0, c1;
  };
  // Repeats the offsets at which the last loop of render draws names and tags: 22 and 26 across
  // the lane left to right, 14 and 12 beside the commit otherwise. The two places must change
  // together, or links will avoid positions where no text stands.
  auto text_spans = [&](std::size_t i) {
    std::vector<Span> out;
    const auto [x, y] = point(i);
    const double a = lr ? x : y, c = lr ? y : x, h = size * 1.2;
    if (commits[i].id) {
      const double w = width_of(*commits[i].id, size);
      if (lr) out.push_back({a - w / 2, a + w / 2, c + 22 - h / 2, c + 22 + h / 2});
      else out.push_back({a - h / 2, a + h / 2, c - 14 - w, c - 14});
    }
    if (commits[i].tag) {
      const double t = width_of(*commits[i].tag, size) + 12;
      if (lr) out.push_back({a - t / 2, a + t / 2, c - 26 - 9, c - 26 + 9});
      else out.push_back({a - 9, a + 9, c + 12, c + 12 + t});
    }
    return out;
  };
  // The next commit on each commit's branch, for the lane lines a link must
  // not run along.
  std::vector<std::optional<std::size_t>> next_on_branch(commits.size());
  {
    std::unordered_map<std::string_view, std::size_t> last;
    for (std::size_t i = 0; i < commits.size(); ++i) {
      // The first commit of a branch is only recorded. A later one finds its predecessor in the
      // entry, links it, and then takes its place; the link has to be written before the entry is
      // overwritten.
      auto [it, fresh] = last.try_emplace(commits[i].branch, i);
      if (!fresh) next_on_branch[it->second] = i, it->second = i;
    }
  }
  std::vector<bool> has_previous(commits.size(), false);
  for (std::size_t i = 0; i < commits.size(); ++i)
    if (next_on_branch[i]) has_previous[*next_on_branch[i]] = true;
  for (std::size_t i = 0; i < commits.size(); ++i) {
    const auto& cm = commits[i];
    // A parent on the same branch is already joined by the lane line.
    if (!cm.parent || commits[*cm.parent].branch == cm.branch) continue;
    auto [xp, yp] = point(*cm.parent);
    auto [xc, yc] = point(i);
    Path p;
    // A link changes lanes in one bend. It runs along a lane only where
    // that lane has no line of its own (after the parent when its branch
    // goes no further, before the child when its branch starts there), and
    // the bend goes where it passes no commit name or tag; else it bends
    // over the whole way.
    const double ap = lr ? xp : yp, cp = lr ? yp : xp, ac = lr ? xc : yc, cc = lr ? yc : xc;
    const bool parent_goes_on = next_on_branch[*cm.parent].has_value(), child_has_line = has_previous[i];
    double a0 = ap, a1 = ac;
    const std::size_t first = std::min(*cm.parent, i), last = std::max(*cm.parent, i);
    // Beyond 64 commits the search is skipped, which bounds its cost, and the link bends over the
    // whole way.
    if (ac > ap && last - first <= 64) {
      std::vector<Span> spans;
      // Includes the texts of the parent and the child themselves. The test for zero keeps the
      // unsigned index from wrapping.
      for (std::size_t k = first == 0 ? 0 : first - 1; k <= std::min(last + 1, commits.size() - 1); ++k) {
        auto more = text_spans(k);
        spans.insert(spans.end(), more.begin(), more.end());
      }
      // Samples 33 points of the bend and keeps them 3 units away from each text. The formula is
      // the cubic pushed below with both control points halfway along; as u + t = 1, their two
      // terms merge into the one with (b0 + b1) / 2. A change to that curve has to be made here
      // too.
      auto clear = [&](double b0, double b1) {
        for (int k = 0; k <= 32; ++k) {
          const double t = k / 32.0, u = 1 - t;
          const double a = u * u * u * b0 + 3 * u * t * (b0 + b1) / 2 + t * t * t * b1;
          const double c = (u * u * u + 3 * u * u * t) * cp + (3 * u * t * t + t * t * t) * cc;
          for (const Span& sp : spans)
            if (a > sp.a0 - 3 && a < sp.a1 + 3 && c > sp.c0 - 3 && c < sp.c1 + 3) return false;
        }
        return true;
      };
      // The bend over the full distance is preferred; narrower ones are tried only when it meets a
      // text, widest first.
      bool found = clear(ap, ac);
      for (double width : {40.0, 30.0, 22.0, 16.0}) {
        if (found || width >= ac - ap) continue;
        // The bend starts right at the parent when its lane goes on, ends
        // right at the child when its lane comes from before, and may
        // stand anywhere between otherwise.
        const double from = child_has_line ? ac - width : ap, to = parent_goes_on ? ap : ac - width;
        if (to < from) continue;
        // Makes about 40 tries at most, at least 2 units apart; the small tolerance in the loop
        // absorbs rounding in the repeated sum. The start nearest the parent wins.
        const double step = std::max(2.0, (to - from) / 40);
        for (double b0 = from; !found && b0 <= to + 1e-9; b0 += step)
          if (clear(b0, b0 + width)) a0 = b0, a1 = b0 + width, found = true;
      }
    }
    auto at = [&](double a, double c) { return lr ? std::pair{a, c} : std::pair{c, a}; };
    const double m = (a0 + a1) / 2;
    const auto [sx, sy] = at(a0, cp);
    const auto [c1x, c1y] = at(m, cp);
    const auto [c2x, c2y] = at(m, cc);
    const auto [ex, ey] = at(a1, cc);
    p.segments = {MoveTo{xp, yp}};
    // A straight piece along the lane is added only where the bend does not begin at the parent,
    // and likewise at the child's end.
    if (a0 > ap + 1e-9) p.segments.push_back(LineTo{sx, sy});
    p.segments.push_back(CubicTo{c1x, c1y, c2x, c2y, ex, ey});
    if (a1 < ac - 1e-9) p.segments.push_back(LineTo{xc, yc});
    // The link takes the colour of the child's lane, so a merge link has the colour of the branch
    // merged into.
    p.style.stroke = lane_colour(lane_of[i]);
    p.style.stroke_width = 2;
    p.style.dash_array = std::vector<double>{5, 3};
    scene.push(std::move(p));
  }
  for (std::size_t i = 0; i < commits.size(); ++i) {
    const auto& cm = commits[i];
    auto [x, y] = point(i);
    Rgba c = lane_colour(lane_of[i]);
    ShapeStyle st;
    st.stroke_width = 2;
    switch (cm.type) {
      case CommitType::Normal:
        st.fill = c;
        st.stroke = bg;
        scene.push(Circle{x, y, 8, st});
        break;
      // Drawn hollow, with the background as fill, so that the cross in the lane's colour shows.
      case CommitType::Reverse: {
        st.fill = bg;
        st.stroke = c;
        scene.push(Circle{x, y, 8, st});
        Path cross;
        cross.segments = {MoveTo{x - 4, y - 4}, LineTo{x + 4, y + 4}, MoveTo{x + 4, y - 4}, LineTo{x - 4, y + 4}};
        cross.style.stroke = c;
        cross.style.stroke_width = 2;
        scene.push(std::move(cross));
        break;
      }
      case CommitType::Highlight:
        st.fill = c;
        st.stroke = bg;
        scene.push(Rect{x, y, 14.4, 14.4, 2, 2, st});
        break;
    }
    // Independent of the type: the dot is added on top of whichever marker was chosen above.
    if (cm.merge) {
      ShapeStyle dot;
      dot.fill = bg;
      scene.push(Circle{x, y, 2.8, dot});
    }
    if (cm.tag) {
      double t = width_of(*cm.tag, size);
      // In the vertical layout the box's left edge stays 12 right of the commit whatever its
      // width, hence the half width in the centre.
      double cx = lr ? x : x + 12 + (t + 12) / 2, cy = lr ? y - 26 : y;
      ShapeStyle ts;
      ts.fill = o.colour(11);
      ts.stroke = c;
      ts.stroke_width = 1;
      scene.push(Rect{cx, cy, t + 12, 18, 3, 3, ts});
      scene.push(charts::text_at(TextAnchor::Middle, cx, cy, *cm.tag, size, o.colour(2), false));
    }
    if (cm.id) {
      if (lr) scene.push(charts::text_at(TextAnchor::Middle, x, y + 22, *cm.id, size, o.colour(23), false));
      else scene.push(charts::text_at(TextAnchor::End, x - 14, y, *cm.id, size, o.colour(23), false));
    }
  }
  return scene;
}

// The direction argument is not read, so the header alone sets the orientation. A parse error is
// passed on unchanged.
std::expected<Scene, ParseError> run_pipeline(std::string_view masked_text, const RenderOptions& options,
                                              std::uint8_t /*direction_override*/) {
  auto d = parse(masked_text);
  if (!d) return std::unexpected(d.error());
  return render(*d, options);
}

}  // namespace plovex_diagrams::gitgraph
