/*
 * Tests what the highlight service does around a provider: it checks the request, resolves the
 * language, prepares the grammar, calls the provider within a time budget and validates the
 * answer. FakeProvider stands at the far end with an answer chosen by each test, and records what
 * it was asked so that the resolved name and the choice between providers can be seen. Failures
 * come back in the status of the result, exceptions thrown by a provider included. The
 * registration rules and the order among providers are tested towards the end.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <thread>

#include "nuv_highlight/service.h"
#include "span_print.h"

using namespace highlight;

namespace {

// A provider whose answer the test chooses.
class FakeProvider : public HighlightProvider {
 public:
  using Answer = std::function<std::expected<HighlightResponse, HighlightError>(const HighlightRequest&,
                                                                                 const HighlightContext&)>;
  // Without an answer function the provider returns one keyword span over the first byte, which is
  // enough for tests that only ask whether it was reached.
  FakeProvider(std::string id, std::vector<GrammarEntry> grammars, int32_t priority = 0, Answer answer = {})
      : answer_(std::move(answer)) {
    d_.id = std::move(id);
    d_.version = "1";
    d_.grammars = std::move(grammars);
    d_.priority = priority;
  }
  const ProviderDescriptor& descriptor() const override { return d_; }
  std::expected<HighlightResponse, HighlightError> highlight(const HighlightRequest& r,
                                                             const HighlightContext& c) const override {
    // Recorded before the answer runs, so it is set even when the answer throws. It stays empty as
    // long as the provider has not been called.
    seen_language = r.language;
    if (answer_) return answer_(r, c);
    HighlightResponse out;
    out.request_id = r.request_id;
    // Empty code gets no span, because {0, 1} would lie past its end and fail validation.
    if (!r.code.empty()) out.spans.push_back({0, 1, TokenKind::Keyword});
    return out;
  }
  // Notes the name it is given, then sleeps like a slow first load. The cancel flag is ignored.
  void prepare(std::string_view language, const std::atomic<bool>*) const override {
    prepared.emplace_back(language);
    if (prepare_delay.count() > 0) std::this_thread::sleep_for(prepare_delay);
  }
  // Public so that a test can change the descriptor, such as its api_version, before registering
  // the provider.
  ProviderDescriptor d_;
  // Mutable because the methods that record into these fields are const.
  mutable std::string seen_language;
  mutable std::vector<std::string> prepared;
  std::chrono::milliseconds prepare_delay{0};

 private:
  Answer answer_;
};

CancelFlag flag(bool set = false) { return std::make_shared<std::atomic<bool>>(set); }

HighlightRequest request(std::string language, std::string code, uint32_t api = 1) {
  HighlightRequest r;
  r.language = std::move(language);
  r.code = std::move(code);
  // A fixed, non-zero id, so that tests can check that it comes back in the result.
  r.request_id = 7;
  r.api_version = api;
  return r;
}

// The spans are copied into the answer and returned whatever the code is, so a test can make the
// provider give a wrong response on purpose.
std::shared_ptr<FakeProvider> answering(std::vector<HighlightSpan> spans) {
  return std::make_shared<FakeProvider>(
      "fake", std::vector<GrammarEntry>{{"Rust", {"rs"}}}, 0,
      [spans](const HighlightRequest& r, const HighlightContext&) -> std::expected<HighlightResponse, HighlightError> {
        HighlightResponse out;
        out.request_id = r.request_id;
        out.spans = spans;
        return out;
      });
}

TEST(HighlightService, InputAndLineLimits) {
  HighlightService service;
  ASSERT_TRUE(service.register_provider(std::make_shared<FakeProvider>("p", std::vector<GrammarEntry>{{"Rust", {}}})));
  // The line limit of 16,384 bytes includes the newline: 16,383 letters and a newline fit, 16,384
  // letters and a newline do not. A last line of 16,384 letters without a newline fits as well.
  struct Row {
    std::string code;
    bool accepted;
  } rows[] = {
      {std::string(1'048'576, 'a'), false},  // one line of 1 MiB is over the line limit
      {std::string(16'383, 'a') + "\n", true},
      {std::string(16'384, 'a') + "\n", false},
      {"x\n" + std::string(16'384, 'a'), true},
  };
  for (const Row& r : rows) {
    auto out = service.highlight(request("Rust", r.code), flag());
    EXPECT_EQ(out.status.has_value(), r.accepted) << r.code.size();
    if (!r.accepted) {
      EXPECT_EQ(out.status.error(), HighlightError::InputLimit);
    }
  }
  // 1,024 lines of 1,024 bytes make exactly 1,048,576, the largest input accepted. The lines are
  // far below the line limit, so when one more byte is refused it can only be for the total size.
  std::string whole;
  while (whole.size() < 1'048'576) whole += std::string(1023, 'a') + "\n";
  whole.resize(1'048'576);
  EXPECT_TRUE(service.highlight(request("Rust", whole), flag()).status.has_value());
  whole += "a";
  EXPECT_EQ(service.highlight(request("Rust", whole), flag()).status.error(), HighlightError::InputLimit);
}

TEST(HighlightService, RequestChecksAndLanguageResolution) {
  HighlightService service;
  auto p = std::make_shared<FakeProvider>("p", std::vector<GrammarEntry>{{"Rust", {"rs"}}});
  ASSERT_TRUE(service.register_provider(p));
  auto bad_api = service.highlight(request("Rust", "fn x", 2), flag());
  EXPECT_EQ(bad_api.status.error(), HighlightError::IncompatibleApi);
  EXPECT_TRUE(bad_api.spans.empty());

  // Outer spaces and letter case are ignored in the request, while the provider is handed the name
  // as its descriptor spells it.
  auto out = service.highlight(request(" RUST ", "fn x"), flag());
  ASSERT_TRUE(out.status.has_value());
  EXPECT_EQ(p->seen_language, "Rust");
  EXPECT_EQ(out.request_id, 7u);
  EXPECT_EQ(out.spans.size(), 1u);
  EXPECT_EQ(service.highlight(request("RS", "fn"), flag()).spans.size(), 1u);

  // A language that is unknown or blank is a success without spans, so the caller can show the
  // text plain instead of handling an error.
  for (const char* language : {"typescript", "", "   "}) {
    auto none = service.highlight(request(language, "fn x"), flag());
    EXPECT_TRUE(none.status.has_value());
    EXPECT_TRUE(none.spans.empty());
  }
  HighlightService empty;
  // The same holds for a service with no providers at all.
  EXPECT_TRUE(empty.highlight(request("Rust", "fn"), flag()).status.has_value());
  // Cancellation is reported even for a language that would otherwise succeed with no spans.
  EXPECT_EQ(service.highlight(request("nothing", "fn"), flag(true)).status.error(), HighlightError::Cancelled);
}

TEST(HighlightService, TimeBudgetCoversTheProvider) {
  HighlightLimits limits;
  limits.time_budget = std::chrono::milliseconds(20);
  HighlightService service(limits);
  ASSERT_TRUE(service.register_provider(std::make_shared<FakeProvider>(
      "slow", std::vector<GrammarEntry>{{"Rust", {}}}, 0,
      [](const HighlightRequest& r, const HighlightContext&) -> std::expected<HighlightResponse, HighlightError> {
        // Sleeps for twice the budget without looking at the context, then returns a valid answer.
        // The service has to notice the overrun itself and drop the spans.
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        HighlightResponse out;
        out.request_id = r.request_id;
        out.spans.push_back({0, 1, TokenKind::Keyword});
        return out;
      })));
  auto out = service.highlight(request("Rust", "fn"), flag());
  EXPECT_EQ(out.status.error(), HighlightError::TimedOut);
  EXPECT_TRUE(out.spans.empty());
}

TEST(HighlightService, AGrammarsPreparationIsNotPartOfTheTimeBudget) {
  HighlightLimits limits;
  limits.time_budget = std::chrono::milliseconds(20);
  HighlightService service(limits);
  auto cold = std::make_shared<FakeProvider>("cold", std::vector<GrammarEntry>{{"Rust", {"rs"}}});
  // Twice the budget. The request can succeed only if the time spent preparing is not counted.
  cold->prepare_delay = std::chrono::milliseconds(40);  // a first use on a busy machine
  ASSERT_TRUE(service.register_provider(cold));
  auto out = service.highlight(request("rs", "fn"), flag());
  ASSERT_TRUE(out.status.has_value()) << error_name(out.status.error());
  EXPECT_EQ(out.spans.size(), 1u);
  // Prepared once, and under the resolved name "Rust" instead of the alias "rs" in the request.
  EXPECT_EQ(cold->prepared, std::vector<std::string>{"Rust"});
  // A request cancelled before it starts prepares nothing.
  EXPECT_EQ(service.highlight(request("rs", "fn"), flag(true)).status.error(), HighlightError::Cancelled);
  EXPECT_EQ(cold->prepared.size(), 1u);
}

TEST(HighlightService, ResponsesAreValidated) {
  const std::string code = "ab\xC3\xA9z";  // é is bytes 2..4
  // The code is five bytes long. {0, 6} runs past the end, and {0, 3} stops between the two bytes
  // of é. {0, 1} and {1, 4} only touch, which is allowed, whereas {0, 2} and {1, 3} share byte 1.
  struct Row {
    const char* what;
    std::vector<HighlightSpan> spans;
    bool valid;
  } rows[] = {
      {"sorted", {{0, 1, TokenKind::Keyword}, {1, 4, TokenKind::String}}, true},
      {"overlapping", {{0, 2, TokenKind::Keyword}, {1, 3, TokenKind::String}}, false},
      {"empty", {{1, 1, TokenKind::Keyword}}, false},
      {"past the end", {{0, 6, TokenKind::Keyword}}, false},
      {"inside a character", {{0, 3, TokenKind::Keyword}}, false},
  };
  for (const Row& r : rows) {
    // A new service for each row, because every provider made by answering has the same id and a
    // second one would be refused as a duplicate.
    HighlightService service;
    ASSERT_TRUE(service.register_provider(answering(r.spans)));
    auto out = service.highlight(request("Rust", code), flag());
    EXPECT_EQ(out.status.has_value(), r.valid) << r.what;
    if (!r.valid) {
      EXPECT_EQ(out.status.error(), HighlightError::InvalidResponse) << r.what;
    }
  }
  std::vector<HighlightSpan> many;
  // One span over the limit of 100,000. Each span is valid in itself, sorted and one byte long.
  for (uint64_t i = 0; i < 100'001; ++i) many.push_back({i, i + 1, TokenKind::Keyword});
  HighlightService service;
  ASSERT_TRUE(service.register_provider(answering(many)));
  // Grows to 101,000 bytes in lines of 1,000, so that all spans lie inside the text and no input
  // limit is met. The number of spans is then the only reason left to refuse the response.
  std::string long_code;
  while (long_code.size() < 100'001) long_code += std::string(999, 'a') + "\n";
  EXPECT_EQ(service.highlight(request("Rust", long_code), flag()).status.error(),
            HighlightError::OutputLimit);
}

TEST(HighlightService, ProviderFailuresAndWrongEchoes) {
  HighlightService service;
  ASSERT_TRUE(service.register_provider(std::make_shared<FakeProvider>(
      "throws", std::vector<GrammarEntry>{{"Boom", {}}, {"Echo", {}}}, 0,
      [](const HighlightRequest& r, const HighlightContext&) -> std::expected<HighlightResponse, HighlightError> {
        // The exception must not reach the caller; the service turns it into ProviderFailed.
        if (r.language == "Boom") throw std::runtime_error("boom");
        HighlightResponse out;
        // A response that carries another request's id is refused as InvalidResponse, even though
        // it has no spans that could be wrong.
        out.request_id = r.request_id + 1;
        return out;
      })));
  EXPECT_EQ(service.highlight(request("Boom", "x"), flag()).status.error(), HighlightError::ProviderFailed);
  EXPECT_EQ(service.highlight(request("Echo", "x"), flag()).status.error(), HighlightError::InvalidResponse);
  // Asked again to show that a throw and a refused response leave the service usable and the
  // provider registered.
  EXPECT_EQ(service.highlight(request("Boom", "x"), flag()).status.error(), HighlightError::ProviderFailed);
}

TEST(HighlightService, RegistrationRulesAndOrder) {
  // An empty expected value means that registration succeeds. Names and aliases are compared
  // without regard to case, so the alias "c" clashes with the grammar "C". A provider without
  // grammars is accepted.
  struct Row {
    const char* what;
    std::string id;
    std::vector<GrammarEntry> grammars;
    uint32_t api;
    std::optional<HighlightError> expected;
  } rows[] = {
      {"valid", "a-b.c_1", {{"C", {"h"}}}, 1, std::nullopt},
      {"api 2", "p", {}, 2, HighlightError::IncompatibleApi},
      {"space in id", "a b", {}, 1, HighlightError::InvalidDescriptor},
      {"empty id", "", {}, 1, HighlightError::InvalidDescriptor},
      {"alias equal to a name", "p", {{"C", {}}, {"Cee", {"c"}}}, 1, HighlightError::InvalidDescriptor},
      {"blank alias", "p", {{"C", {"  "}}}, 1, HighlightError::InvalidDescriptor},
      {"name with outer space", "p", {{" C", {}}}, 1, HighlightError::InvalidDescriptor},
      {"no grammars", "p", {}, 1, std::nullopt},
  };
  for (const Row& r : rows) {
    HighlightService service;
    auto p = std::make_shared<FakeProvider>(r.id, r.grammars);
    // Set before registration, since that is when the version is checked.
    p->d_.api_version = r.api;
    auto got = service.register_provider(p);
    if (r.expected) {
      ASSERT_FALSE(got.has_value()) << r.what;
      EXPECT_EQ(got.error(), *r.expected) << r.what;
    } else {
      EXPECT_TRUE(got.has_value()) << r.what;
    }
  }
  HighlightService service;
  // Both providers offer the same grammar. The one with priority 5 is asked although it was
  // registered second, and the other is not called at all.
  auto low = std::make_shared<FakeProvider>("low", std::vector<GrammarEntry>{{"X", {}}}, 0);
  auto high = std::make_shared<FakeProvider>("high", std::vector<GrammarEntry>{{"X", {}}}, 5);
  ASSERT_TRUE(service.register_provider(low));
  ASSERT_TRUE(service.register_provider(high));
  // The id alone makes a duplicate; that this provider has no grammars does not matter.
  EXPECT_EQ(service.register_provider(std::make_shared<FakeProvider>("low", std::vector<GrammarEntry>{})).error(),
            HighlightError::DuplicateProvider);
  (void)service.highlight(request("x", "code"), flag());
  EXPECT_EQ(high->seen_language, "X");
  EXPECT_EQ(low->seen_language, "");

  // With equal priorities the id decides, not the order of registration: "a" is asked although "b"
  // came first.
  HighlightService equal;
  auto b = std::make_shared<FakeProvider>("b", std::vector<GrammarEntry>{{"X", {}}});
  auto a = std::make_shared<FakeProvider>("a", std::vector<GrammarEntry>{{"X", {}}});
  ASSERT_TRUE(equal.register_provider(b));
  ASSERT_TRUE(equal.register_provider(a));
  (void)equal.highlight(request("x", "code"), flag());
  EXPECT_EQ(a->seen_language, "X");
  EXPECT_EQ(b->seen_language, "");
}

// The names match the enumerators letter for letter, so renaming one means changing its text too.
TEST(HighlightService, ErrorNames) {
  EXPECT_EQ(error_name(HighlightError::IncompatibleApi), "IncompatibleApi");
  EXPECT_EQ(error_name(HighlightError::TimedOut), "TimedOut");
  EXPECT_EQ(error_name(HighlightError::ProviderFailed), "ProviderFailed");
}

}  // namespace
