/*
 * Reads and writes the text form of keystrokes, matches bound keystrokes against pressed ones, and
 * extracts file paths from a URI list. Keystroke::parse decides which keys are valid; parse_typed
 * builds on it and adds the produced character. Keystroke::matches falls back on that character
 * when key and modifiers differ.
 */
#include "platform/ui/input.h"

#include <array>
#include <cctype>

namespace platform::ui {

namespace {

constexpr std::array<std::string_view, 20> kNamedKeys = {
    "enter", "escape", "tab", "backspace", "delete", "space", "up", "down", "left", "right",
    "home", "end", "pageup", "pagedown", "insert", "menu", "capslock", "printscreen", "pause", "numlock"};

// Judges by the lead byte alone: 0xD0 gives 2. Continuation bytes give 0, which no non-empty
// string's size equals, so is_single_char rejects them.
size_t utf8_length(unsigned char c) {
  if (c < 0x80) return 1;
  if ((c >> 5) == 0x6) return 2;
  if ((c >> 4) == 0xE) return 3;
  if ((c >> 3) == 0x1E) return 4;
  return 0;
}

// One whole UTF-8 character.
bool is_single_char(std::string_view s) { return !s.empty() && utf8_length(static_cast<unsigned char>(s[0])) == s.size(); }

bool is_ascii_punct(std::string_view s) {
  return s.size() == 1 && std::ispunct(static_cast<unsigned char>(s[0]));
}

// A single non-ASCII character counts as a letter, whatever it is.
bool is_letter_key(std::string_view key) {
  if (key.size() == 1) return std::isalpha(static_cast<unsigned char>(key[0])) != 0;
  return is_single_char(key) && static_cast<unsigned char>(key[0]) >= 0x80;
}

// The two strings pair up by index: '=' and '+' are both at 12. Other characters come back
// unchanged.
char shifted_us(char c) {
  static constexpr std::string_view plain = "`1234567890-=[]\\;',./";
  static constexpr std::string_view shifted = "~!@#$%^&*()_+{}|:\"<>?";
  auto i = plain.find(c);
  return i == std::string_view::npos ? c : shifted[i];
}

}  // namespace

bool is_named_key(std::string_view key) {
  for (auto k : kNamedKeys)
    if (k == key) return true;
  // Function keys run from "f1" to "f24"; "f05" is refused for its leading zero, and a bare "f" is
  // too short, so it stays a letter.
  if (key.size() >= 2 && key.size() <= 3 && key[0] == 'f') {
    int n = 0;
    for (char c : key.substr(1)) {
      if (!std::isdigit(static_cast<unsigned char>(c))) return false;
      n = n * 10 + (c - '0');
    }
    return n >= 1 && n <= 24 && key[1] != '0';
  }
  return false;
}

std::expected<Keystroke, std::string> Keystroke::parse(std::string_view source) {
  auto fail = [&] { return std::unexpected("invalid keystroke \"" + std::string(source) + "\""); };
  Keystroke k;
  std::string_view rest = source;
  // Prefixes may come in any order, and a repeated one changes nothing.
  for (;;) {
    struct Prefix { std::string_view text; bool Modifiers::*flag; };
    static constexpr Prefix prefixes[] = {{"cmd-", &Modifiers::platform},
                                          {"ctrl-", &Modifiers::control},
                                          {"alt-", &Modifiers::alt},
                                          {"shift-", &Modifiers::shift}};
    bool found = false;
    for (auto& p : prefixes) {
      // Strictly longer, so a prefix never consumes the whole text: "cmd--" leaves "-" as the key,
      // while "cmd-" alone is not stripped and fails below.
      if (rest.size() > p.text.size() && rest.starts_with(p.text)) {
        k.modifiers.*(p.flag) = true;
        rest.remove_prefix(p.text.size());
        found = true;
        break;
      }
    }
    if (!found) break;
  }
  if (rest.empty()) return fail();
  // Upper-case ASCII letters are refused; the binding is written "shift-a".
  bool ok = is_named_key(rest) ||
            (rest.size() == 1 && (std::isdigit(static_cast<unsigned char>(rest[0])) ||
                                  std::islower(static_cast<unsigned char>(rest[0])) || is_ascii_punct(rest))) ||
            (is_single_char(rest) && static_cast<unsigned char>(rest[0]) >= 0x80);
  if (!ok) return fail();
  k.key = std::string(rest);
  return k;
}

std::expected<Keystroke, std::string> Keystroke::parse_typed(std::string_view source) {
  auto k = parse(source);
  if (!k) return k;
  const std::string& key = k->key;
  if (key == "space") {
    k->key_char = " ";
  } else if (key.size() == 1) {
    char c = key[0];
    // Shift turns "a" into "A" and "=" into "+".
    if (k->modifiers.shift) c = std::isalpha(static_cast<unsigned char>(c)) ? static_cast<char>(std::toupper(c)) : shifted_us(c);
    k->key_char = std::string(1, c);
  } else if (!is_named_key(key)) {
    k->key_char = key;
  }
  return k;
}

// The modifier order is fixed, so "shift-ctrl-a" prints as "ctrl-shift-a". key_char is not
// written.
std::string Keystroke::to_string() const {
  std::string s;
  if (modifiers.control) s += "ctrl-";
  if (modifiers.alt) s += "alt-";
  if (modifiers.shift) s += "shift-";
  if (modifiers.platform) s += "cmd-";
  return s + key;
}

bool Keystroke::matches(const Keystroke& pressed) const {
  if (modifiers == pressed.modifiers && key == pressed.key) return true;
  // Letters stop here because shift is ignored below: otherwise a bound shift-a would match a
  // plain a whose key_char is "a".
  if (is_letter_key(key) || is_named_key(key) || !pressed.key_char || *pressed.key_char != key) return false;
  Modifiers a = modifiers, b = pressed.modifiers;
  a.shift = b.shift = false;
  return a == b;
}

std::vector<std::string> paths_from_uri_list(std::string_view list) {
  std::vector<std::string> out;
  while (!list.empty()) {
    size_t nl = list.find('\n');
    std::string_view line = list.substr(0, nl);
    // A last line without a newline leaves the list empty, which ends the loop.
    list = nl == std::string_view::npos ? std::string_view{} : list.substr(nl + 1);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
    if (line.empty() || line[0] == '#' || !line.starts_with("file://")) continue;
    line.remove_prefix(7);
    // Removes 9 of the 10 matched characters, keeping the slash that starts the path. Any other
    // host fails the next test.
    if (line.starts_with("localhost/")) line.remove_prefix(9);
    if (line.empty() || line[0] != '/') continue;
    std::string path;
    for (size_t i = 0; i < line.size(); ++i) {
      // Checking both digits first keeps std::stoi from throwing; a malformed escape is copied as
      // it stands. "/a%20b" becomes "/a b", and escaped UTF-8 bytes are rejoined one by one.
      if (line[i] == '%' && i + 2 < line.size() + 0 && std::isxdigit(static_cast<unsigned char>(line[i + 1])) &&
          std::isxdigit(static_cast<unsigned char>(line[i + 2]))) {
        path += static_cast<char>(std::stoi(std::string(line.substr(i + 1, 2)), nullptr, 16));
        i += 2;
      } else {
        path += line[i];
      }
    }
    out.push_back(std::move(path));
  }
  return out;
}

}  // namespace platform::ui
