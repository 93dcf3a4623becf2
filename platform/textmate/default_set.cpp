// The default grammar set: 75 named grammars in a fixed order, each with the
// file-name extensions listed for it and the bundled grammar that highlights
// it. Grammars are bundled from the tm-grammars package at build time.
//
// Names without a grammar of their own in the package use the closest one:
//   ASP                          -> Visual Basic (source.asp.vb.net)
//   HTML (ASP), HTML (Erlang),
//   Java Server Page (JSP),
//   HTML (Tcl)                   -> HTML (text.html.basic)
//   NAnt Build File              -> XML (text.xml)
//   Literate Haskell             -> Haskell (source.haskell)
//   Java Properties              -> INI (source.ini)
//   Regular Expressions (Javascript), Regular Expressions (Python),
//   Regular Expression           -> RegExp (source.regexp.python)
//   LaTeX Log, Make Output,
//   Cargo Build Results          -> Log file (text.log)
//   Lisp                         -> Common Lisp (source.commonlisp)
//   MultiMarkdown                -> Markdown (text.html.markdown)
//   OCamllex, OCamlyacc, camlp4  -> OCaml (source.ocaml)
//   PHP Source, PHP              -> PHP (source.php)
//   R Console                    -> R (source.r)
//   Rd (R Documentation)         -> TeX (text.tex)
//   HTML (Rails)                 -> ERB (text.html.erb)
//   JavaScript (Rails)           -> JavaScript (source.js)
//   Ruby on Rails                -> Ruby (source.ruby)
//   SQL (Rails)                  -> SQL (source.sql)
//   Shell-Unix-Generic, commands-builtin-shell-bash,
//   Bourne Again Shell (bash)    -> Shell (source.shell)
// Names with no near grammar in the package produce no spans (text.plain,
// a grammar without patterns): Plain Text, Graphviz (DOT), JavaDoc, Textile.
//
// Extension lists follow the usual lists of these grammar bundles; the lists
// of Regular Expressions (Javascript), Regular Expressions (Python), LaTeX
// Log, Make Output, MultiMarkdown, camlp4, PHP Source, R Console, Cargo Build
// Results, Shell-Unix-Generic, commands-builtin-shell-bash and JavaDoc are
// empty (they are chosen by name only).
#include "platform/textmate/textmate.h"

#include <mutex>
#include <unordered_set>

#include "platform/textmate/bundled.h"
#include "platform/textmate/internal.h"

namespace platform::textmate {

namespace {

constexpr std::string_view kPlainGrammar = R"({"scopeName":"text.plain","patterns":[]})";

}  // namespace

const std::vector<DefaultGrammar>& default_grammars() {
  static const std::vector<DefaultGrammar> set = {
      {"Plain Text", {"txt"}, "text.plain"},
      {"ASP", {"asa"}, "source.asp.vb.net"},
      {"HTML (ASP)", {"asp"}, "text.html.basic"},
      {"ActionScript", {"as"}, "source.actionscript.3"},
      {"AppleScript", {"applescript", "script editor"}, "source.applescript"},
      {"Batch File", {"bat", "cmd"}, "source.batchfile"},
      {"NAnt Build File", {"build"}, "text.xml"},
      {"C#", {"cs", "csx"}, "source.cs"},
      {"C++", {"cpp", "cc", "cp", "cxx", "c++", "C", "h", "hh", "hpp", "hxx", "h++", "inl", "ipp"}, "source.cpp"},
      {"C", {"c", "h"}, "source.c"},
      {"CSS", {"css", "css.erb", "css.liquid"}, "source.css"},
      {"Clojure", {"clj", "cljc", "cljs", "edn"}, "source.clojure"},
      {"D", {"d", "di"}, "source.d"},
      {"Diff", {"diff", "patch"}, "source.diff"},
      {"Erlang", {"erl", "hrl", "Emakefile", "emakefile", "escript"}, "source.erlang"},
      {"HTML (Erlang)", {"yaws"}, "text.html.basic"},
      {"Go", {"go"}, "source.go"},
      {"Graphviz (DOT)", {"dot", "DOT", "gv"}, "text.plain"},
      {"Groovy", {"groovy", "gvy", "gradle", "Jenkinsfile"}, "source.groovy"},
      {"HTML", {"html", "htm", "shtml", "xhtml", "inc", "tmpl", "tpl"}, "text.html.basic"},
      {"Haskell", {"hs"}, "source.haskell"},
      {"Literate Haskell", {"lhs"}, "source.haskell"},
      {"Java Server Page (JSP)", {"jsp"}, "text.html.basic"},
      {"Java", {"java", "bsh"}, "source.java"},
      {"JavaDoc", {}, "text.plain"},
      {"Java Properties", {"properties"}, "source.ini"},
      {"JSON",
       {"json", "sublime-settings", "sublime-menu", "sublime-keymap", "sublime-mousemap", "sublime-theme",
        "sublime-build", "sublime-project", "sublime-completions", "sublime-commands", "sublime-macro",
        "sublime-color-scheme", "ipynb", "Pipfile.lock"},
       "source.json"},
      {"JavaScript", {"js", "htc"}, "source.js"},
      {"Regular Expressions (Javascript)", {}, "source.regexp.python"},
      {"BibTeX", {"bib"}, "text.bibtex"},
      {"LaTeX Log", {}, "text.log"},
      {"LaTeX", {"tex", "ltx"}, "text.tex.latex"},
      {"TeX", {"sty", "cls"}, "text.tex"},
      {"Lisp", {"lisp", "cl", "clisp", "l", "mud", "el", "scm", "ss", "lsp", "fasl"}, "source.commonlisp"},
      {"Lua", {"lua"}, "source.lua"},
      {"Make Output", {}, "text.log"},
      {"Makefile", {"make", "GNUmakefile", "makefile", "Makefile", "OCamlMakefile", "mak", "mk"}, "source.makefile"},
      {"Markdown", {"md", "mdown", "markdown", "markdn"}, "text.html.markdown"},
      {"MultiMarkdown", {}, "text.html.markdown"},
      {"MATLAB", {"matlab"}, "source.matlab"},
      {"OCaml", {"ml", "mli"}, "source.ocaml"},
      {"OCamllex", {"mll"}, "source.ocaml"},
      {"OCamlyacc", {"mly"}, "source.ocaml"},
      {"camlp4", {}, "source.ocaml"},
      {"Objective-C++", {"mm", "M", "h"}, "source.objcpp"},
      {"Objective-C", {"m", "h"}, "source.objc"},
      {"PHP Source", {}, "source.php"},
      {"PHP", {"php", "php3", "php4", "php5", "php7", "phps", "phpt", "phtml"}, "source.php"},
      {"Pascal", {"pas", "p", "dpr"}, "source.pascal"},
      {"Perl", {"pl", "pm", "pod", "t", "PL"}, "source.perl"},
      {"Python",
       {"py", "py3", "pyw", "pyi", "pyx", "pyx.in", "pxd", "pxd.in", "pxi", "pxi.in", "rpy", "cpy", "SConstruct",
        "Sconstruct", "sconstruct", "SConscript", "gyp", "gypi", "Snakefile", "wscript"},
       "source.python"},
      {"Regular Expressions (Python)", {}, "source.regexp.python"},
      {"R Console", {}, "source.r"},
      {"R", {"R", "r", "s", "S", "Rprofile"}, "source.r"},
      {"Rd (R Documentation)", {"rd"}, "text.tex"},
      {"HTML (Rails)", {"rails", "rhtml", "erb", "html.erb"}, "text.html.erb"},
      {"JavaScript (Rails)", {"js.erb"}, "source.js"},
      {"Ruby Haml", {"haml"}, "text.haml"},
      {"Ruby on Rails", {"rxml", "builder"}, "source.ruby"},
      {"SQL (Rails)", {"erbsql", "sql.erb"}, "source.sql"},
      {"Regular Expression", {"re"}, "source.regexp.python"},
      {"reStructuredText", {"rst", "rest"}, "source.rst"},
      {"Ruby",
       {"rb", "Appfile", "Appraisals", "Berksfile", "Brewfile", "capfile", "cgi", "Cheffile", "config.ru",
        "Deliverfile", "Fastfile", "fcgi", "Gemfile", "gemspec", "Guardfile", "irbrc", "jbuilder", "podspec",
        "prawn", "rabl", "rake", "Rakefile", "Rantfile", "rbx", "rjs", "ruby.rail", "Scanfile", "simplecov",
        "Snapfile", "thor", "Thorfile", "Vagrantfile"},
       "source.ruby"},
      {"Cargo Build Results", {}, "text.log"},
      {"Rust", {"rs"}, "source.rust"},
      {"SQL", {"sql", "ddl", "dml"}, "source.sql"},
      {"Scala", {"scala", "sbt"}, "source.scala"},
      {"Bourne Again Shell (bash)",
       {"sh", "bash", "zsh", "fish", ".bash_aliases", ".bash_completions", ".bash_functions", ".bash_login",
        ".bash_logout", ".bash_profile", ".bash_variables", ".bashrc", ".profile", ".textmate_init"},
       "source.shell"},
      {"Shell-Unix-Generic", {}, "source.shell"},
      {"commands-builtin-shell-bash", {}, "source.shell"},
      {"HTML (Tcl)", {"adp"}, "text.html.basic"},
      {"Tcl", {"tcl"}, "source.tcl"},
      {"Textile", {"textile"}, "text.plain"},
      {"XML", {"xml", "xsd", "xslt", "tld", "dtml", "rss", "opml", "svg"}, "text.xml"},
      {"YAML", {"yaml", "yml", "sublime-syntax"}, "source.yaml"},
  };
  return set;
}

const GrammarSet& bundled_grammars() {
  static GrammarSet* set = [] {
    auto* s = new GrammarSet();
    s->add_lazy("text.plain", kPlainGrammar);
    // The bundle is made by this build: it is always readable.
    if (auto bundle = read_compact_bundle(bundled_compact_grammars())) {
      for (const auto& [scope, compact] : *bundle) s->add_lazy_compact(std::string(scope), compact);
    }
    return s;
  }();
  return *set;
}

const Grammar* find_default_grammar(std::string_view name) {
  for (const DefaultGrammar& g : default_grammars()) {
    if (g.name == name) return bundled_grammars().find(g.scope);
  }
  return nullptr;
}

std::string_view highlighter_version() { return "1.0.0"; }

size_t compiled_patterns(const Grammar& grammar) {
  size_t n = 0;
  for (const Rule& rule : grammar.data().rules) {
    for (const Regex* re : {rule.match, rule.end}) n += re != nullptr && re->compiled() ? 1 : 0;
  }
  return n;
}

std::vector<std::string> bundled_patterns() {
  std::vector<std::string> out;
  std::unordered_set<std::string_view> seen;
  auto bundle = read_compact_bundle(bundled_compact_grammars());
  if (!bundle) return out;
  for (const auto& [scope, compact] : *bundle) {
    const Grammar* grammar = bundled_grammars().find(scope);
    if (grammar == nullptr) continue;
    for (const Rule& rule : grammar->data().rules) {
      for (const Regex* re : {rule.match, rule.end}) {
        if (re != nullptr && seen.insert(re->source()).second) out.emplace_back(re->source());
      }
    }
  }
  return out;
}

}  // namespace platform::textmate
