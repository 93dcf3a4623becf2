/*
 * Answers the lookups a TeX math parser needs: command name to symbol, character to spacing class,
 * relation to its negated form, colour name to RGB, and delimiter name to character. One static
 * symbol list feeds two hash maps, built together on the first lookup and read-only from then on;
 * find_symbol reads the map keyed by name, and char_class falls back to the one keyed by
 * character. The other three lookups scan small tables of their own and share nothing with the
 * maps. A failed lookup is reported through the return value, except in char_class, which falls
 * back to the ordinary class.
 */
#include "platform/texmath/symbols.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <utility>

namespace platform::texmath {
namespace {

// One row of the symbol list. The name is written without the leading backslash, and several rows
// may share a code point, as le and leq do.
struct Entry {
  const char* name;
  char32_t cp;
  Cls cls;
  // Rows that leave this out get 0. The sum, product and big set operators carry 1, while the
  // integral signs keep 0, in line with TeX, where integral scripts sit beside the sign by
  // default.
  std::uint8_t limits = 0;
};

// P is the operator class because O is already the ordinary one. Cls::Inner has no short form, so
// the dots rows spell it out.
constexpr Cls O = Cls::Ord, B = Cls::Bin, R = Cls::Rel, P = Cls::Op, L = Cls::Open, C = Cls::Close, U = Cls::Punct;

// Row order matters where a code point appears under several classes: the first row that qualifies
// for by_char decides the class of the bare character. Lookup by name is unaffected, so dagger is
// binary and dag ordinary although both are 0x2020. Names are case-sensitive, which keeps gamma
// and Gamma apart.
const Entry kSymbols[] = {
    // Greek
    {"alpha", 0x3B1, O}, {"beta", 0x3B2, O}, {"gamma", 0x3B3, O}, {"delta", 0x3B4, O}, {"epsilon", 0x3F5, O},
    {"varepsilon", 0x3B5, O}, {"zeta", 0x3B6, O}, {"eta", 0x3B7, O}, {"theta", 0x3B8, O}, {"vartheta", 0x3D1, O},
    {"iota", 0x3B9, O}, {"kappa", 0x3BA, O}, {"varkappa", 0x3F0, O}, {"lambda", 0x3BB, O}, {"mu", 0x3BC, O},
    {"nu", 0x3BD, O}, {"xi", 0x3BE, O}, {"omicron", 0x3BF, O}, {"pi", 0x3C0, O}, {"varpi", 0x3D6, O},
    {"rho", 0x3C1, O}, {"varrho", 0x3F1, O}, {"sigma", 0x3C3, O}, {"varsigma", 0x3C2, O}, {"tau", 0x3C4, O},
    {"upsilon", 0x3C5, O}, {"phi", 0x3D5, O}, {"varphi", 0x3C6, O}, {"chi", 0x3C7, O}, {"psi", 0x3C8, O},
    {"omega", 0x3C9, O}, {"Gamma", 0x393, O}, {"Delta", 0x394, O}, {"Theta", 0x398, O}, {"Lambda", 0x39B, O},
    {"Xi", 0x39E, O}, {"Pi", 0x3A0, O}, {"Sigma", 0x3A3, O}, {"Upsilon", 0x3A5, O}, {"Phi", 0x3A6, O},
    {"Psi", 0x3A8, O}, {"Omega", 0x3A9, O}, {"digamma", 0x3DD, O},
    // Italic capitals
    {"varGamma", 0x1D6E4, O}, {"varDelta", 0x1D6E5, O}, {"varTheta", 0x1D6E9, O}, {"varLambda", 0x1D6EC, O},
    {"varXi", 0x1D6EF, O}, {"varPi", 0x1D6F1, O}, {"varSigma", 0x1D6F4, O}, {"varUpsilon", 0x1D6F6, O},
    {"varPhi", 0x1D6F7, O}, {"varPsi", 0x1D6F9, O}, {"varOmega", 0x1D6FA, O},
    // Binary operators
    {"pm", 0xB1, B}, {"mp", 0x2213, B}, {"times", 0xD7, B}, {"div", 0xF7, B}, {"cdot", 0x22C5, B},
    {"ast", 0x2217, B}, {"star", 0x22C6, B}, {"circ", 0x2218, B}, {"bullet", 0x2219, B}, {"cap", 0x2229, B},
    {"cup", 0x222A, B}, {"wedge", 0x2227, B}, {"land", 0x2227, B}, {"vee", 0x2228, B}, {"lor", 0x2228, B},
    {"setminus", 0x2216, B}, {"smallsetminus", 0x2216, B}, {"oplus", 0x2295, B}, {"ominus", 0x2296, B},
    {"otimes", 0x2297, B}, {"oslash", 0x2298, B}, {"odot", 0x2299, B}, {"dagger", 0x2020, B},
    {"ddagger", 0x2021, B}, {"amalg", 0x2A3F, B}, {"sqcap", 0x2293, B}, {"sqcup", 0x2294, B},
    {"uplus", 0x228E, B}, {"wr", 0x2240, B}, {"diamond", 0x22C4, B}, {"bigtriangleup", 0x25B3, B},
    {"bigtriangledown", 0x25BD, B}, {"triangleleft", 0x25C1, B}, {"triangleright", 0x25B7, B},
    {"lhd", 0x22B2, B}, {"rhd", 0x22B3, B}, {"unlhd", 0x22B4, B}, {"unrhd", 0x22B5, B}, {"bigcirc", 0x25EF, B},
    {"cdotp", 0x22C5, U}, {"ltimes", 0x22C9, B}, {"rtimes", 0x22CA, B}, {"boxplus", 0x229E, B},
    {"boxtimes", 0x22A0, B}, {"dotplus", 0x2214, B}, {"intercal", 0x22BA, B},
    // Relations
    {"leq", 0x2264, R}, {"le", 0x2264, R}, {"geq", 0x2265, R}, {"ge", 0x2265, R}, {"neq", 0x2260, R},
    {"ne", 0x2260, R}, {"equiv", 0x2261, R}, {"approx", 0x2248, R}, {"sim", 0x223C, R}, {"simeq", 0x2243, R},
    {"cong", 0x2245, R}, {"propto", 0x221D, R}, {"subset", 0x2282, R}, {"supset", 0x2283, R},
    {"subseteq", 0x2286, R}, {"supseteq", 0x2287, R}, {"subsetneq", 0x228A, R}, {"supsetneq", 0x228B, R},
    {"nsubseteq", 0x2288, R}, {"nsupseteq", 0x2289, R}, {"sqsubset", 0x228F, R}, {"sqsupset", 0x2290, R},
    {"sqsubseteq", 0x2291, R}, {"sqsupseteq", 0x2292, R}, {"in", 0x2208, R}, {"ni", 0x220B, R},
    {"owns", 0x220B, R}, {"notin", 0x2209, R}, {"perp", 0x27C2, R}, {"parallel", 0x2225, R},
    {"nparallel", 0x2226, R}, {"mid", 0x2223, R}, {"nmid", 0x2224, R}, {"vdash", 0x22A2, R},
    {"dashv", 0x22A3, R}, {"models", 0x22A7, R}, {"ll", 0x226A, R}, {"gg", 0x226B, R}, {"prec", 0x227A, R},
    {"succ", 0x227B, R}, {"preceq", 0x2AAF, R}, {"succeq", 0x2AB0, R}, {"asymp", 0x224D, R},
    {"doteq", 0x2250, R}, {"bowtie", 0x22C8, R}, {"smile", 0x2323, R}, {"frown", 0x2322, R},
    {"lesssim", 0x2272, R}, {"gtrsim", 0x2273, R}, {"leqslant", 0x2A7D, R}, {"geqslant", 0x2A7E, R},
    {"nleq", 0x2270, R}, {"ngeq", 0x2271, R}, {"nless", 0x226E, R}, {"ngtr", 0x226F, R}, {"nsim", 0x2241, R},
    {"ncong", 0x2247, R}, {"triangleq", 0x225C, R}, {"coloneqq", 0x2254, R}, {"approxeq", 0x224A, R},
    {"lessgtr", 0x2276, R}, {"gtrless", 0x2277, R}, {"leqq", 0x2266, R}, {"geqq", 0x2267, R},
    {"vDash", 0x22A8, R}, {"Vdash", 0x22A9, R}, {"therefore", 0x2234, R}, {"because", 0x2235, R},
    {"lll", 0x22D8, R}, {"ggg", 0x22D9, R}, {"trianglelefteq", 0x22B4, R}, {"trianglerighteq", 0x22B5, R},
    {"varpropto", 0x221D, R}, {"backsim", 0x223D, R}, {"eqsim", 0x2242, R},
    // Arrows
    {"to", 0x2192, R}, {"rightarrow", 0x2192, R}, {"leftarrow", 0x2190, R}, {"gets", 0x2190, R},
    {"leftrightarrow", 0x2194, R}, {"Rightarrow", 0x21D2, R}, {"Leftarrow", 0x21D0, R},
    {"Leftrightarrow", 0x21D4, R}, {"iff", 0x27FA, R}, {"implies", 0x27F9, R}, {"impliedby", 0x27F8, R},
    {"mapsto", 0x21A6, R}, {"longmapsto", 0x27FC, R}, {"longrightarrow", 0x27F6, R},
    {"longleftarrow", 0x27F5, R}, {"longleftrightarrow", 0x27F7, R}, {"Longrightarrow", 0x27F9, R},
    {"Longleftarrow", 0x27F8, R}, {"Longleftrightarrow", 0x27FA, R}, {"uparrow", 0x2191, R},
    {"downarrow", 0x2193, R}, {"updownarrow", 0x2195, R}, {"Uparrow", 0x21D1, R}, {"Downarrow", 0x21D3, R},
    {"Updownarrow", 0x21D5, R}, {"hookrightarrow", 0x21AA, R}, {"hookleftarrow", 0x21A9, R},
    {"rightharpoonup", 0x21C0, R}, {"rightharpoondown", 0x21C1, R}, {"leftharpoonup", 0x21BC, R},
    {"leftharpoondown", 0x21BD, R}, {"rightleftharpoons", 0x21CC, R}, {"leftrightharpoons", 0x21CB, R},
    {"nearrow", 0x2197, R}, {"searrow", 0x2198, R}, {"swarrow", 0x2199, R}, {"nwarrow", 0x2196, R},
    {"rightrightarrows", 0x21C9, R}, {"leftleftarrows", 0x21C7, R}, {"rightleftarrows", 0x21C4, R},
    {"leftrightarrows", 0x21C6, R}, {"twoheadrightarrow", 0x21A0, R}, {"twoheadleftarrow", 0x219E, R},
    {"rightsquigarrow", 0x21DD, R}, {"leadsto", 0x21DD, R}, {"nrightarrow", 0x219B, R},
    {"nleftarrow", 0x219A, R}, {"nRightarrow", 0x21CF, R}, {"nLeftarrow", 0x21CD, R},
    {"curvearrowright", 0x21B7, R}, {"curvearrowleft", 0x21B6, R}, {"circlearrowright", 0x21BB, R},
    {"circlearrowleft", 0x21BA, R},
    // Big operators
    {"sum", 0x2211, P, 1}, {"prod", 0x220F, P, 1}, {"coprod", 0x2210, P, 1}, {"int", 0x222B, P},
    {"iint", 0x222C, P}, {"iiint", 0x222D, P}, {"iiiint", 0x2A0C, P}, {"oint", 0x222E, P}, {"oiint", 0x222F, P},
    {"bigcup", 0x22C3, P, 1}, {"bigcap", 0x22C2, P, 1}, {"bigvee", 0x22C1, P, 1}, {"bigwedge", 0x22C0, P, 1},
    {"bigoplus", 0x2A01, P, 1}, {"bigotimes", 0x2A02, P, 1}, {"bigodot", 0x2A00, P, 1},
    {"biguplus", 0x2A04, P, 1}, {"bigsqcup", 0x2A06, P, 1},
    // Delimiters usable on their own
    {"langle", 0x27E8, L}, {"rangle", 0x27E9, C}, {"lfloor", 0x230A, L}, {"rfloor", 0x230B, C},
    {"lceil", 0x2308, L}, {"rceil", 0x2309, C}, {"lbrace", '{', L}, {"rbrace", '}', C}, {"{", '{', L},
    {"}", '}', C}, {"lbrack", '[', L}, {"rbrack", ']', C}, {"vert", '|', O}, {"Vert", 0x2016, O},
    {"|", 0x2016, O}, {"lvert", '|', L}, {"rvert", '|', C}, {"lVert", 0x2016, L}, {"rVert", 0x2016, C},
    {"backslash", '\\', O}, {"lgroup", 0x27EE, L}, {"rgroup", 0x27EF, C},
    // Ordinary symbols
    {"infty", 0x221E, O}, {"partial", 0x2202, O}, {"nabla", 0x2207, O}, {"forall", 0x2200, O},
    {"exists", 0x2203, O}, {"nexists", 0x2204, O}, {"neg", 0xAC, O}, {"lnot", 0xAC, O},
    {"emptyset", 0x2205, O}, {"varnothing", 0x2300, O}, {"aleph", 0x2135, O}, {"beth", 0x2136, O},
    {"hbar", 0x210F, O}, {"hslash", 0x210F, O}, {"ell", 0x2113, O}, {"wp", 0x2118, O}, {"Re", 0x211C, O},
    {"Im", 0x2111, O}, {"angle", 0x2220, O}, {"measuredangle", 0x2221, O}, {"triangle", 0x25B3, O},
    {"prime", 0x2032, O}, {"top", 0x22A4, O}, {"bot", 0x22A5, O}, {"flat", 0x266D, O}, {"natural", 0x266E, O},
    {"sharp", 0x266F, O}, {"clubsuit", 0x2663, O}, {"diamondsuit", 0x2662, O}, {"heartsuit", 0x2661, O},
    {"spadesuit", 0x2660, O}, {"ldots", 0x2026, Cls::Inner}, {"dots", 0x2026, Cls::Inner},
    {"cdots", 0x22EF, Cls::Inner}, {"vdots", 0x22EE, O}, {"ddots", 0x22F1, Cls::Inner},
    {"dotsc", 0x2026, Cls::Inner}, {"dotsb", 0x22EF, Cls::Inner}, {"imath", 0x1D6A4, O},
    {"jmath", 0x1D6A5, O}, {"surd", 0x221A, O}, {"#", '#', O}, {"$", '$', O}, {"%", '%', O}, {"&", '&', O},
    {"_", '_', O}, {"degree", 0xB0, O}, {"checkmark", 0x2713, O}, {"square", 0x25A1, O},
    {"blacksquare", 0x25A0, O}, {"Box", 0x25A1, O}, {"complement", 0x2201, O}, {"mho", 0x2127, O},
    {"eth", 0xF0, O}, {"S", 0xA7, O}, {"P", 0xB6, O}, {"dag", 0x2020, O}, {"ddag", 0x2021, O},
    {"colon", ':', U}, {"ldotp", '.', U}, {"vartriangle", 0x25B3, O}, {"lozenge", 0x25CA, O}, {"blacklozenge", 0x29EB, O},
    {"bigstar", 0x2605, O}, {"circledS", 0x24C8, O}, {"Finv", 0x2132, O}, {"Game", 0x2141, O},
};

struct Tables {
  // The keys are views into the string literals of kSymbols. Those live as long as the program, so
  // the views cannot dangle; a key built from a temporary string would.
  std::unordered_map<std::string_view, Symbol> by_name;
  // Holds only non-ASCII characters whose class is neither ordinary nor inner. A miss therefore
  // means ordinary, not an error.
  std::unordered_map<char32_t, Cls> by_char;
};

const Tables& tables() {
  // A function-local static is initialised once, on first use, even when several threads arrive
  // together. After that the maps are const, so concurrent lookups need no lock.
  static const Tables t = [] {
    Tables t;
    for (const Entry& e : kSymbols) {
      // emplace keeps an existing entry, so if a name were listed twice the earlier row would win
      // without any notice.
      t.by_name.emplace(e.name, Symbol{e.cp, e.cls, e.limits});
      // Ordinary rows are left out because a miss gives the same answer. ASCII is left out because
      // char_class settles it in its switch: the name colon is punctuation, yet a typed ':' stays
      // a relation. Here too the first row wins, so 0x22C5 is binary from cdot, and the later
      // cdotp row does not change it.
      if (e.cls != Cls::Ord && e.cls != Cls::Inner && e.cp > 0x7F) t.by_char.emplace(e.cp, e.cls);
    }
    return t;
  }();
  return t;
}

}  // namespace

// Expects the name without its backslash and matches it exactly. The pointer refers to an element
// of the static map, which is never modified after it is built, so callers may keep it and must
// not free it.
const Symbol* find_symbol(std::string_view name) {
  const auto& m = tables().by_name;
  auto it = m.find(name);
  // Null is the only sign of an unknown name, so check the result before reading through it.
  return it == m.end() ? nullptr : &it->second;
}

// Classifies a character typed directly rather than by command. The switch runs first and decides
// the ASCII cases; other characters go to the map. Letters, digits and unknown characters come out
// as ordinary, and so does a typed 0x2026, although the command dots gives the same character the
// inner class.
Cls char_class(char32_t cp) {
  switch (cp) {
    // 0x2212 is the Unicode minus sign, which gets the same class as the ASCII hyphen handled
    // below.
    case '+': case '*': case 0x2212: return Cls::Bin;
    case '-': return Cls::Bin;
    case '=': case '<': case '>': case ':': return Cls::Rel;
    case ',': case ';': return Cls::Punct;
    case '(': case '[': return Cls::Open;
    // As in TeX, '!' and '?' count as closing, so a factorial is spaced like a closing bracket
    // after its operand.
    case ')': case ']': case '!': case '?': return Cls::Close;
    default: break;
  }
  const auto& m = tables().by_char;
  auto it = m.find(cp);
  return it == m.end() ? Cls::Ord : it->second;
}

// Maps a relation to the single character that already contains the stroke: '=' gives 0x2260 and
// 0x2208 gives 0x2209. It works one way only, so passing 0x2209 finds no pair.
char32_t negated(char32_t cp) {
  static const std::pair<char32_t, char32_t> pairs[] = {
      {'=', 0x2260},    {'<', 0x226E},    {'>', 0x226F},    {0x2264, 0x2270}, {0x2265, 0x2271},
      {0x2208, 0x2209}, {0x220B, 0x220C}, {0x2261, 0x2262}, {0x223C, 0x2241}, {0x2248, 0x2249},
      {0x2243, 0x2244}, {0x2245, 0x2247}, {0x2282, 0x2284}, {0x2283, 0x2285}, {0x2286, 0x2288},
      {0x2287, 0x2289}, {0x2223, 0x2224}, {0x2225, 0x2226}, {0x227A, 0x2280}, {0x227B, 0x2281},
      {0x2192, 0x219B}, {0x2190, 0x219A}, {0x21D2, 0x21CF}, {0x21D0, 0x21CD}, {0x2194, 0x21AE},
      {0x21D4, 0x21CE}, {0x22A2, 0x22AC}, {0x22A8, 0x22AD}, {0x2203, 0x2204},
  };
  for (auto [a, b] : pairs)
    if (a == cp) return b;
  // No pair maps to 0, so 0 can only mean that no ready-made negated form is listed; the caller
  // has to handle that case itself.
  return 0;
}

// Looks up an exact, lower-case colour name and writes it as 0xRRGGBB. The values follow the LaTeX
// xcolor names rather than CSS, so green is 0x00FF00 where CSS has 0x008000. Success is a separate
// bool because black is a valid result equal to 0.
bool find_color(std::string_view name, std::uint32_t& rgb) {
  static const std::pair<const char*, std::uint32_t> colors[] = {
      {"black", 0x000000},     {"white", 0xFFFFFF},   {"red", 0xFF0000},     {"green", 0x00FF00},
      {"blue", 0x0000FF},      {"cyan", 0x00FFFF},    {"magenta", 0xFF00FF}, {"yellow", 0xFFFF00},
      {"gray", 0x808080},      {"grey", 0x808080},    {"darkgray", 0x404040}, {"lightgray", 0xBFBFBF},
      {"brown", 0xBF8040},     {"lime", 0xBFFF00},    {"olive", 0x808000},   {"orange", 0xFF8000},
      {"pink", 0xFFBFBF},      {"purple", 0xBF0040},  {"teal", 0x008080},    {"violet", 0x800080},
  };
  // Comparing a string_view with a C string compares the text, not the pointers, so name need not
  // be null-terminated.
  for (auto [n, v] : colors)
    if (name == n) {
      rgb = v;
      return true;
    }
  // rgb is left as it was, so a caller may preset a default.
  return false;
}

// Finds the character for a command used as a delimiter. It keeps its own table because the set
// differs from the symbol list: slash is accepted only here, and arrows that are relations there
// also count as delimiters. No side is reported: vert, lvert and rvert all give '|', so the caller
// must know from context whether it opens or closes.
bool delimiter_command(std::string_view name, char32_t& cp) {
  static const std::pair<const char*, char32_t> delims[] = {
      {"{", '{'},         {"}", '}'},         {"lbrace", '{'},    {"rbrace", '}'},      {"langle", 0x27E8},
      {"rangle", 0x27E9}, {"lfloor", 0x230A}, {"rfloor", 0x230B}, {"lceil", 0x2308},    {"rceil", 0x2309},
      {"vert", '|'},      {"Vert", 0x2016},   {"|", 0x2016},      {"lvert", '|'},       {"rvert", '|'},
      {"lVert", 0x2016},  {"rVert", 0x2016},  {"uparrow", 0x2191}, {"downarrow", 0x2193},
      {"updownarrow", 0x2195}, {"Uparrow", 0x21D1}, {"Downarrow", 0x21D3}, {"Updownarrow", 0x21D5},
      {"backslash", '\\'}, {"lbrack", '['},   {"rbrack", ']'},    {"lgroup", 0x27EE},   {"rgroup", 0x27EF},
      {"slash", '/'},
  };
  for (auto [n, v] : delims)
    if (name == n) {
      cp = v;
      return true;
    }
  // Reached for bare characters such as '(' as well, since the table holds command names only; cp
  // is then unchanged.
  return false;
}

}  // namespace platform::texmath
