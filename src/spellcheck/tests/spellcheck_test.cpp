// The per-thread checker: judging English words, languages, the pending
// state while the word set is built, the result cache and generation,
// suggestions and the user dictionary.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "platform/os/files.h"
#include "spellcheck/spellcheck.h"

namespace spellcheck {
namespace {

// Binary mode keeps the bytes exact, which the comparisons with read_file rely on. The parent
// folder must already exist: a stream that fails to open drops the bytes without any error.
void write_file(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// A missing file reads as an empty string, the same as an empty file, so tests that care about
// existence ask std::filesystem::exists instead.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// One word per line. What is absent matters as much as what is present: cat without cats, glass
// without glasses, and don't without dont are what the judging and suggestion cases depend on.
constexpr std::string_view kList =
    "sat\nreceive\nweather\nbecause\ndefinitely\nseparate\nhello\nworld\ncake\nglass\nbeautiful\n"
    "tomorrow\ncalendar\ndon't\nthe\ncat\nrhythm\nwell\nknown\n";

// A source whose set holds the built-in words and `list` (no list when empty).
std::shared_ptr<WordListSource> source_with(std::string list) {
  // Returns without waiting for the loader. Callers that configure a checker and need firm answers
  // at once must call wait() first; a checker that is not configured waits by itself.
  return std::make_shared<WordListSource>([list] {
    FallbackWords words;
    // Skipping this for an empty list leaves the set marked as having no word list, and in that
    // state English words are counted as unchecked instead of being flagged.
    if (!list.empty()) words.set_word_list_loaded(words.add_list(list) > 0);
    words.finish();
    return words;
  });
}

// Keeps the words as spelled in the text, in order, and drops the offsets, so a test can compare
// plain lists.
std::vector<std::string> flagged_words(const SpellcheckResult& r) {
  std::vector<std::string> out;
  for (const MisspelledWord& w : r.flagged) out.push_back(w.word);
  return out;
}

// Gives each test its own temporary folder, so no dictionary file carries over from one test to
// the next. The NUV subfolder is only named here, not created: a test that writes the file
// directly must create it first, while add_word creates it when saving.
class Checker : public ::testing::Test {
 protected:
  void SetUp() override {
    auto made = platform::os::TempFolder::create("nuv-spelling-");
    ASSERT_TRUE(made);
    folder = std::make_unique<platform::os::TempFolder>(std::move(*made));
    dictionary = folder->path() + "/NUV/spelling_dictionary.json";
  }
  // A configured checker whose word set is already built.
  Spellchecker configured(std::string list, std::string_view setting = "en",
                          std::optional<std::string> path = std::nullopt) {
    auto source = source_with(std::move(list));
    // A configured checker answers pending rather than wait, so the set has to be complete before
    // configure for the first check to be a real one.
    source->wait();
    Spellchecker checker(source);
    // An absent path falls back to the fixture's dictionary, so this helper cannot express a
    // checker with no dictionary at all. FailedSaveLeavesTheWordFlagged configures its own checker
    // for that reason.
    checker.configure(setting, path ? path : std::optional<std::string>(dictionary));
    return checker;
  }
  std::unique_ptr<platform::os::TempFolder> folder;
  std::string dictionary;
};

TEST(SpellingLanguageSetting, ParsesAndWrites) {
  // Settings are matched exactly and in lower case. Anything else, such as EN, system or an empty
  // string, selects both languages rather than switching the check off.
  const std::pair<std::string_view, SpellingLanguage> cases[] = {
      {"off", SpellingLanguage::Off},
      {"en", SpellingLanguage::English},
      {"ru", SpellingLanguage::Russian},
      {"en-ru", SpellingLanguage::EnglishAndRussian},
      {"system", SpellingLanguage::EnglishAndRussian},
      {"", SpellingLanguage::EnglishAndRussian},
      {"EN", SpellingLanguage::EnglishAndRussian},
  };
  for (const auto& [setting, language] : cases) EXPECT_EQ(parse_spelling_language(setting), language) << setting;
  // Every language must survive being written as a setting and parsed again, or a stored choice
  // would come back as a different one.
  for (auto language : {SpellingLanguage::Off, SpellingLanguage::English, SpellingLanguage::Russian,
                        SpellingLanguage::EnglishAndRussian})
    EXPECT_EQ(parse_spelling_language(setting_string(language)), language);
}

TEST_F(Checker, JudgesEnglishWords) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> flagged;
  };
  // A plural is accepted when the word without its trailing s letters is known: cats and catsss
  // both reduce to cat. The ending es is not handled, so glasses reduces to glasse and is flagged
  // although glass is in the list. The apostrophe counts as part of a word, so dont is not excused
  // by don't.
  const Case cases[] = {
      {"a known sentence", "The cat sat.", {}},
      {"a misspelling", "I recieve the wether", {"recieve", "wether"}},
      {"plural of a known word", "cats", {}},
      {"only the trailing s go", "glasses", {"glasses"}},
      {"every trailing s removed", "catsss", {}},
      {"two letters are never flagged", "zq qz", {}},
      {"capitals", "HELLO World", {}},
      {"apostrophe", "Don't dont", {"dont"}},
      {"typographic apostrophe", "don\xE2\x80\x99t", {}},
      {"mixed case is not a word", "McWhatever", {}},
      {"identifiers and URLs skipped", "snake_case https://exmple.org v2.0", {}},
  };
  Spellchecker checker = configured(std::string(kList));
  EXPECT_FALSE(checker.word_list_loading());
  for (const Case& c : cases) {
    SpellcheckResult r = checker.check_text(c.text);
    EXPECT_FALSE(r.pending);
    EXPECT_EQ(flagged_words(r), c.flagged) << c.name;
    EXPECT_EQ(r.status, kAvailabilityStatus);
  }
}

TEST_F(Checker, FlaggedWordsCarryTheirOffsets) {
  Spellchecker checker(source_with(std::string(kList)));  // not configured: waits for the set
  SpellcheckResult r = checker.check_text("Hello wrold, teh cat.");
  // Offsets are bytes with an exclusive end. Hello takes 0 to 5, so wrold is 6 to 11; the comma
  // and the space follow, and teh is 13 to 16.
  const std::vector<MisspelledWord> expected = {{"wrold", 6, 11}, {"teh", 13, 16}};
  EXPECT_EQ(r.flagged, expected);
  EXPECT_EQ(r.unchecked_words, 0u);
  EXPECT_FALSE(r.pending);
}

TEST_F(Checker, WithoutAWordListNothingIsJudged) {
  // The built-in words alone are not enough to call a word wrong, so all three words are counted
  // as unchecked, and the flag tells the caller why.
  Spellchecker checker(source_with(""));
  SpellcheckResult r = checker.check_text("The cat sat.");
  EXPECT_TRUE(r.flagged.empty());
  EXPECT_EQ(r.unchecked_words, 3u);
  EXPECT_TRUE(r.fallback_without_word_list);
  // No English word to judge: the flag stays clear.
  r = checker.check_text("\xD0\xBC\xD0\xB8\xD1\x80");
  EXPECT_FALSE(r.fallback_without_word_list);
}

TEST_F(Checker, LanguagesDecideWhatIsJudged) {
  const std::string text = "wrold \xD0\xBC\xD0\xB8\xD1\x80 na\xC3\xAFve";  // wrold мир naïve
  struct Case {
    SpellingLanguage language;
    std::vector<std::string> flagged;
    size_t unchecked;
  };
  // мир and naïve are unchecked under every setting, the second because of its accented letter.
  // Only wrold moves: it is flagged when English is on and otherwise becomes the third unchecked
  // word.
  const Case cases[] = {
      {SpellingLanguage::Off, {}, 3},
      {SpellingLanguage::English, {"wrold"}, 2},
      {SpellingLanguage::Russian, {}, 3},
      {SpellingLanguage::EnglishAndRussian, {"wrold"}, 2},
  };
  // One checker runs all cases on the same text, so a result cached under one language and
  // returned under the next would fail here.
  Spellchecker checker(source_with(std::string(kList)));
  for (const Case& c : cases) {
    checker.set_language(c.language);
    SpellcheckResult r = checker.check_text(text);
    EXPECT_EQ(flagged_words(r), c.flagged) << setting_string(c.language);
    EXPECT_EQ(r.unchecked_words, c.unchecked) << setting_string(c.language);
    EXPECT_EQ(r.language, c.language);
  }
}

TEST_F(Checker, TextsOverTheLimitAreNotChecked) {
  Spellchecker checker(source_with(std::string(kList)));
  std::string text = "wrold ";
  // The text is now exactly at the limit, which is still checked. The long run of x is a single
  // word and is flagged along with wrold.
  text.resize(kMaxCheckedBytes, 'x');  // "wrold" and one long word
  SpellcheckResult r = checker.check_text(text);
  EXPECT_EQ(flagged_words(r), (std::vector<std::string>{"wrold", text.substr(6)}));
  EXPECT_FALSE(r.message);
  // One byte more and nothing is judged: both words become unchecked and the message gives the
  // reason.
  text += "x";
  r = checker.check_text(text);
  EXPECT_TRUE(r.flagged.empty());
  EXPECT_EQ(r.unchecked_words, 2u);
  EXPECT_EQ(r.message, std::string(kTextTooLarge));
  // With checking off the size does not matter, so no message appears for the same oversized text.
  checker.set_language(SpellingLanguage::Off);
  EXPECT_FALSE(checker.check_text(text).message);
}

TEST_F(Checker, NeverWaitsForTheLoaderOnceConfigured) {
  std::promise<void> release;
  // The loader blocks on this gate, which lets the test hold the word set back for as long as it
  // needs and observe the loading state without relying on timing.
  std::shared_future<void> gate = release.get_future().share();
  auto source = std::make_shared<WordListSource>([gate] {
    gate.wait();
    FallbackWords words;
    words.set_word_list_loaded(words.add_list(kList) > 0);
    words.finish();
    return words;
  });
  Spellchecker checker(source);
  checker.configure("en-ru", dictionary);  // returns while the loader is held
  EXPECT_TRUE(checker.word_list_loading());
  const uint64_t before = checker.generation();

  SpellcheckResult r = checker.check_text("Hello wrold");
  // Pending differs from unchecked: the words will be judged later, so they are neither flagged
  // nor counted as unchecked. Suggestions are empty for the same reason.
  EXPECT_TRUE(r.pending);
  EXPECT_TRUE(r.flagged.empty());
  EXPECT_EQ(r.unchecked_words, 0u);
  EXPECT_TRUE(checker.suggestions("wrold").empty());
  // Without an ASCII letter nothing waits for English words.
  r = checker.check_text("\xD0\xBC\xD0\xB8\xD1\x80");
  EXPECT_FALSE(r.pending);
  EXPECT_EQ(r.unchecked_words, 1u);
  // May be called at any time while loading. It returns false and changes nothing until the set is
  // complete.
  EXPECT_FALSE(checker.finish_word_list_loading());

  release.set_value();
  source->wait();
  // A pending answer was not cached.
  EXPECT_EQ(flagged_words(checker.check_text("Hello wrold")), std::vector<std::string>{"wrold"});
  // The first call after the set is complete returns true, clears the loading state and raises the
  // generation by one, which tells a caller to ask again for texts answered as pending. Later
  // calls return false, so the change is reported once. The check above already used the finished
  // set before this call.
  EXPECT_TRUE(checker.finish_word_list_loading());
  EXPECT_FALSE(checker.word_list_loading());
  EXPECT_EQ(checker.generation(), before + 1);
  EXPECT_FALSE(checker.finish_word_list_loading());
}

TEST_F(Checker, ConfigurationHappensOnce) {
  Spellchecker checker(source_with(std::string(kList)));
  // Before configuration both languages are on and the generation is 0. The first configure sets
  // the language and raises the generation to 1; the second is ignored as a whole, so neither
  // value moves.
  EXPECT_EQ(checker.language(), SpellingLanguage::EnglishAndRussian);
  EXPECT_EQ(checker.generation(), 0u);
  checker.configure("ru", dictionary);
  EXPECT_EQ(checker.language(), SpellingLanguage::Russian);
  EXPECT_EQ(checker.generation(), 1u);
  checker.configure("en", dictionary);
  EXPECT_EQ(checker.language(), SpellingLanguage::Russian);
  EXPECT_EQ(checker.generation(), 1u);
}

TEST_F(Checker, GenerationMovesWithEveryChangeOfResults) {
  Spellchecker checker = configured(std::string(kList));
  // Counted from here because configure has already raised the generation. The test then follows
  // it: the same language adds nothing, a new language makes +1, refresh +2, a new word +3, and a
  // word already in the dictionary adds nothing.
  const uint64_t start = checker.generation();
  checker.set_language(SpellingLanguage::English);  // the same language
  EXPECT_EQ(checker.generation(), start);
  checker.set_language(SpellingLanguage::Russian);
  EXPECT_EQ(checker.generation(), start + 1);
  checker.refresh();
  EXPECT_EQ(checker.generation(), start + 2);
  ASSERT_TRUE(checker.add_word("wrold", dictionary));
  EXPECT_EQ(checker.generation(), start + 3);
  ASSERT_TRUE(checker.add_word("wrold", dictionary));  // already there
  EXPECT_EQ(checker.generation(), start + 3);
  // A text that was never checked has no revision of its own and reports the current generation.
  EXPECT_EQ(checker.revision_for_text("never checked"), start + 3);
}

TEST_F(Checker, CachedResultsAreReused) {
  Spellchecker checker(source_with(std::string(kList)));
  const std::string text = "Hello wrold";
  SpellcheckResult first = checker.check_text(text);
  EXPECT_EQ(checker.check_text(text), first);
  EXPECT_EQ(checker.revision_for_text(text), checker.generation());
  // Refreshing raises the generation, so the next check belongs to a new revision. The words and
  // settings are unchanged, so the result must still be equal.
  checker.refresh();
  EXPECT_EQ(checker.check_text(text), first);
  // Many texts: the cache stays within its bounds and keeps answering.
  for (int i = 0; i < 1500; ++i) checker.check_text("wrold number " + std::string(static_cast<size_t>(i % 40), 'a'));
  EXPECT_EQ(checker.check_text(text), first);
}

TEST_F(Checker, SuggestionsForMisspellings) {
  // With this small list the intended word must come first. A swap of neighbouring letters costs
  // two edits, as in recieve to receive, while a missing letter costs one, as in helo to hello.
  // Capitals in the query are ignored, so Recieve gives receive in lower case.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"recieve", "receive"},   {"wether", "weather"},   {"becuase", "because"},    {"definately", "definitely"},
      {"seperate", "separate"}, {"helo", "hello"},       {"wether", "weather"},     {"beutiful", "beautiful"},
      {"tommorow", "tomorrow"}, {"calender", "calendar"},
      {"Recieve", "receive"},   {"rythm", "rhythm"},     {"dont", "don't"},
  };
  Spellchecker checker(source_with(std::string(kList)));
  for (const auto& [word, first] : cases) {
    std::vector<std::string> got = checker.suggestions(word);
    // Must stop the test when the list is empty, because front() on an empty vector is undefined.
    ASSERT_FALSE(got.empty()) << word;
    EXPECT_EQ(got.front(), first) << word;
    EXPECT_LE(got.size(), kMaxSuggestions);
  }
  // Nothing for short words, accented words and words without letters.
  for (std::string_view word : {"xq", "", "123", "na\xC3\xAFve"}) EXPECT_TRUE(checker.suggestions(word).empty()) << word;
  // Below six bytes one edit is allowed, and swapping two letters takes two.
  EXPECT_TRUE(checker.suggestions("wrold").empty());
}

TEST_F(Checker, AddingAWordStopsFlaggingIt) {
  Spellchecker checker = configured(std::string(kList));
  const std::string text = "Hello Wrold";
  // The flagged word keeps the capital it has in the text, although the dictionary stores it in
  // lower case.
  EXPECT_EQ(flagged_words(checker.check_text(text)), std::vector<std::string>{"Wrold"});
  ASSERT_TRUE(checker.add_word("Wrold", dictionary));
  // The same text was checked just before, so adding a word must also make its cached result
  // unusable.
  EXPECT_TRUE(checker.check_text(text).flagged.empty());
  EXPECT_TRUE(checker.user_dictionary_contains("wrold"));
  EXPECT_TRUE(checker.suggestions("wrold").empty());
  // The exact file text: one word per line, two spaces of indent and no newline at the end.
  EXPECT_EQ(read_file(dictionary), "[\n  \"wrold\"\n]");

  // The word list already knows don't, but the user dictionary is a separate set, so the word is
  // still added, with its inner apostrophe kept.
  ASSERT_TRUE(checker.add_word("Don't", dictionary));
  EXPECT_TRUE(checker.user_dictionary_contains("don't"));
  // Digits normalise to an empty string, which leaves nothing to store, so the entry is refused.
  EXPECT_EQ(checker.add_word("123", dictionary).error(), kEntryNeedsLetters);
  // A word already present is not written again.
  std::filesystem::remove(dictionary);
  // The word is found in memory and the call succeeds before the file is touched. The file was
  // deleted above, so any write would have brought it back.
  ASSERT_TRUE(checker.add_word("wrold", dictionary));
  EXPECT_FALSE(std::filesystem::exists(dictionary));
}

TEST_F(Checker, AddingKeepsWordsWrittenElsewhere) {
  Spellchecker checker = configured(std::string(kList));
  ASSERT_TRUE(checker.add_word("alpha", dictionary));
  // Another instance adds a word; this one adds its own.
  write_file(dictionary, R"(["alpha", "beta"])");
  // Adding a new word reads the file again before writing, so beta is kept and also becomes known
  // to this checker. Writing from memory alone would have dropped it.
  ASSERT_TRUE(checker.add_word("gamma", dictionary));
  EXPECT_EQ(read_file(dictionary), "[\n  \"alpha\",\n  \"beta\",\n  \"gamma\"\n]");
  EXPECT_TRUE(checker.user_dictionary_contains("beta"));
  // The file was removed by hand: the next word starts a new one.
  std::filesystem::remove(dictionary);
  // The file decides, not memory: once it is gone, alpha, beta and gamma are forgotten and only
  // delta is saved.
  ASSERT_TRUE(checker.add_word("delta", dictionary));
  EXPECT_EQ(read_file(dictionary), "[\n  \"delta\"\n]");
  EXPECT_FALSE(checker.user_dictionary_contains("alpha"));
}

TEST_F(Checker, LoadsTheDictionaryAtConfiguration) {
  std::filesystem::create_directories(folder->path() + "/NUV");
  write_file(dictionary, R"(["Wrold", "teh"])");
  Spellchecker checker = configured(std::string(kList));
  EXPECT_FALSE(checker.user_dictionary_problem());
  // Entries are normalised on loading, so Wrold is held as wrold, and adding or looking up a word
  // in either case meets the same entry.
  EXPECT_EQ(checker.user_words(), (UserWords{"teh", "wrold"}));
}

TEST_F(Checker, UnusableDictionaryIsNeverReplaced) {
  // In order: an object instead of an array, text after the array, bytes that are not UTF-8, and a
  // file one byte over the size limit. Each could hold words the user wants back, so adding a word
  // must fail rather than overwrite the file.
  const std::string cases[] = {R"({"words": ["keep"]})", R"(["keep"] trailing)", "[\"\xFF\"]",
                               std::string(kMaxDictionaryBytes + 1, ' ')};
  std::filesystem::create_directories(folder->path() + "/NUV");
  for (const std::string& bytes : cases) {
    write_file(dictionary, bytes);
    // A new checker for each case, because a second configure on the same one would be ignored and
    // the new file would not be read.
    Spellchecker checker = configured(std::string(kList));
    ASSERT_TRUE(checker.user_dictionary_problem());
    EXPECT_TRUE(checker.user_dictionary_problem()->starts_with(kDictionaryUnreadable));
    EXPECT_TRUE(checker.user_words().empty());
    auto added = checker.add_word("wrold", dictionary);
    ASSERT_FALSE(added);
    EXPECT_TRUE(added.error().starts_with(kWordNotAdded)) << added.error();
    // The word must not be kept in memory either, or it would seem accepted now and be flagged
    // again in the next session.
    EXPECT_FALSE(checker.user_dictionary_contains("wrold"));
    EXPECT_EQ(read_file(dictionary), bytes);
  }
}

TEST_F(Checker, FailedSaveLeavesTheWordFlagged) {
  auto source = source_with(std::string(kList));
  source->wait();
  Spellchecker checker(source);
  checker.configure("en", std::nullopt);
  auto added = checker.add_word("wrold", std::nullopt);
  ASSERT_FALSE(added);
  // Without a path the word cannot be saved, so the call fails and the check below still flags it.
  // Memory and file change together or not at all.
  EXPECT_EQ(added.error(), kNoDictionaryPath);
  EXPECT_EQ(flagged_words(checker.check_text("wrold")), std::vector<std::string>{"wrold"});
}

// Suggestions from the system word list (installed by scripts/setup): the
// nearest words, the nearest first and then in byte order.
TEST(SystemWordList, SuggestionsForCommonMisspellings) {
  auto source = std::make_shared<WordListSource>(
      [] { return load_fallback_words(std::span<const std::string_view>(kSystemWordLists)); });
  // The expected words come from the installed list, so without one the test is skipped instead of
  // failing.
  if (!source->wait().word_list_loaded()) GTEST_SKIP() << "no system word list";
  Spellchecker checker(source);
  const std::pair<std::string_view, std::string_view> first[] = {
      {"definately", "definitely"}, {"seperate", "separate"},       {"beutiful", "beautiful"},
      {"tommorow", "tomorrow"},     {"calender", "calendar"},       {"rythm", "rhythm"},
      {"occured", "occurred"},      {"accomodate", "accommodate"},  {"untill", "until"},
      {"truely", "truly"},          {"goverment", "government"},    {"enviroment", "environment"},
      {"neccessary", "necessary"},  {"existance", "existence"},     {"publically", "publicly"},
      {"adress", "address"},        {"begining", "beginning"},
  };
  for (const auto& [word, expected] : first) {
    std::vector<std::string> got = checker.suggestions(word);
    ASSERT_FALSE(got.empty()) << word;
    EXPECT_EQ(got.front(), expected) << word;
  }
  // Words of equal distance come in byte order, so the intended word may
  // follow others.
  const std::pair<std::string_view, std::string_view> among[] = {
      {"recieve", "receive"}, {"wether", "weather"}, {"becuase", "because"},
      {"helo", "hello"},      {"beleive", "believe"}, {"dont", "don't"},
  };
  for (const auto& [word, expected] : among) {
    std::vector<std::string> got = checker.suggestions(word);
    EXPECT_NE(std::find(got.begin(), got.end(), expected), got.end()) << word;
  }
  const SpellcheckResult r = checker.check_text("The weather is beautiful; I recieve it tomorow.");
  EXPECT_EQ(flagged_words(r), (std::vector<std::string>{"recieve", "tomorow"}));
}

// The free functions use the calling thread's checker, the system word list
// and the dictionary in the per-user folder.
TEST_F(Checker, ThreadCheckerUsesThePerUserFolder) {
  const char* old = std::getenv("APPDATA");
  // Copied before setenv, which may make the pointer from getenv invalid. After this, old only
  // tells whether the variable was set at all.
  const std::string saved = old ? old : "";
  setenv("APPDATA", folder->path().c_str(), 1);
  // A new thread has a checker of its own that nobody has configured yet, so the first configure
  // below takes effect whatever ran earlier on the main thread. A failed ASSERT inside returns
  // from the lambda only, so the environment is still restored afterwards.
  std::thread([&] {
    configure("en");
    configure("off");  // ignored
    EXPECT_EQ(language(), SpellingLanguage::English);
    // Polls for at most 1000 rounds of 5 ms, about five seconds, and stops as soon as loading is
    // over or this call is the one that finishes it.
    for (int i = 0; i < 1000 && word_list_loading() && !finish_word_list_loading(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(word_list_loading());
    SpellcheckResult r = check_text("Hello qwzrtx");
    // On a machine without a system word list the nonsense word cannot be judged, so the rest is
    // left out there.
    if (!r.fallback_without_word_list) {
      EXPECT_EQ(flagged_words(r), std::vector<std::string>{"qwzrtx"});
      ASSERT_TRUE(add_word("qwzrtx"));
      EXPECT_TRUE(check_text("Hello qwzrtx").flagged.empty());
      EXPECT_TRUE(std::filesystem::exists(folder->path() + "/NUV/spelling_dictionary.json"));
    }
  }).join();
  // Runs after the join, since the thread still depends on the changed variable. A variable that
  // was not set is removed again rather than left as an empty one.
  if (old) setenv("APPDATA", saved.c_str(), 1); else unsetenv("APPDATA");
}

}  // namespace
}  // namespace spellcheck
