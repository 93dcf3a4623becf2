/*
 * Checks the hash, base64, percent, UTF-8 and random helpers against fixed results and through
 * round trips. Most tests loop over a table of cases and attach the input to the failure message,
 * so a new case is usually just one more row. The random tests check properties that must hold for
 * whatever is drawn.
 */
#include "platform/base/base64.h"
#include "platform/base/fnv.h"
#include "platform/base/percent.h"
#include "platform/base/random.h"

#include <gtest/gtest.h>

#include <set>

namespace platform::base {
namespace {

TEST(Fnv1a64, KnownValues) {
    // Checked by the compiler, so this also requires fnv1a64 to stay usable in constant
    // expressions.
    static_assert(fnv1a64("") == kFnv1a64OffsetBasis);
    EXPECT_EQ(fnv1a64("a"), 0xaf63dc4c8601ec8cULL);
    EXPECT_EQ(fnv1a64("container:blockquote"), 0xcb0066513cb685a5ULL);
    EXPECT_EQ(fnv1a64("container:item"), 0x12f1c828bf380aa5ULL);
    // Hashing in pieces must give the same result as hashing the whole, wherever the cut falls.
    EXPECT_EQ(fnv1a64_update(fnv1a64("contain"), "er:item"), fnv1a64("container:item"));
    // The explicit lengths keep the zero byte in the input; as a plain literal the text would end
    // before it.
    EXPECT_EQ(fnv1a64(std::string_view("\xff\0", 2)), fnv1a64_update(fnv1a64("\xff"), std::string_view("\0", 1)));
    EXPECT_EQ(hex16(0), "0000000000000000");
    EXPECT_EQ(hex16(0xcb0066513cb685a5ULL), "cb0066513cb685a5");
}

TEST(Base64, RoundTripsAndKnownVectors) {
    struct Case {
        std::string bytes;
        const char* text;
    };
    // Lengths 0 to 6 cover each padding form twice; the last row yields the symbols "+" and "/"
    // and includes a zero byte.
    const Case cases[] = {
        {"", ""},          {"f", "Zg=="},          {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
        {std::string("\xfb\xff\0", 3), "+/8A"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(base64_encode(c.bytes), c.text);
        EXPECT_EQ(base64_encoded_length(c.bytes.size()), std::string_view(c.text).size());
        auto back = base64_decode(c.text);
        // ASSERT rather than EXPECT, because the next line reads the value, which is absent after
        // an error.
        ASSERT_TRUE(back.has_value()) << c.text << ": " << back.error();
        EXPECT_EQ(*back, c.bytes);
    }
    // Every byte value once, so sign extension or special treatment of zero would show.
    std::string all;
    for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
    EXPECT_EQ(base64_decode(base64_encode(all)).value(), all);
}

TEST(Base64, RejectsNonCanonicalInput) {
    struct Case {
        const char* text;
        const char* error;
    };
    // The exact messages are part of the check. "Zh==" stands for one byte, which takes all six
    // bits of "Z" and two of "h"; "h" is 33, binary 100001, so its last four bits are not zero and
    // a second spelling of "Zg==" would be accepted. The length is reported ahead of other errors,
    // as for "Zg=".
    const Case cases[] = {
        {"Zg=", "Invalid base64 length 3: not a multiple of 4."},
        {"Zg", "Invalid base64 length 2: not a multiple of 4."},
        {"Zh==", "Invalid base64 last symbol at offset 1: its unused bits are not zero."},
        {"Zm9=", "Invalid base64 last symbol at offset 2: its unused bits are not zero."},
        {"Z===", "Invalid base64 padding at offset 1."},
        {"====", "Invalid base64 padding at offset 0."},
        {"Zg==Zg==", "Invalid base64 padding at offset 2."},
        {"Zm=v", "Invalid base64 padding at offset 2."},
        {"Zm9v\n", "Invalid base64 length 5: not a multiple of 4."},
        {"Zm 9", "Invalid base64 symbol 32 at offset 2."},
        {"Zm-_", "Invalid base64 symbol 45 at offset 2."},
    };
    for (const auto& c : cases) {
        auto v = base64_decode(c.text);
        ASSERT_FALSE(v.has_value()) << c.text;
        EXPECT_EQ(v.error(), c.error) << c.text;
    }
}

TEST(Percent, DecodeAndEncode) {
    struct Case {
        const char* text;
        std::string lenient;
        bool strict_ok;
    };
    // `lenient` is the expected output of percent_decode, and of the strict form too where that
    // succeeds. "%zz%41" shows that decoding goes on after a malformed escape.
    const Case cases[] = {
        {"a%20b", "a b", true},
        {"%E4%B8%AD", "\xe4\xb8\xad", true},
        {"%e4%b8%ad", "\xe4\xb8\xad", true},
        {"100%", "100%", false},
        {"%zz%41", "%zzA", false},
        {"%4", "%4", false},
        {"%00", std::string("\0", 1), true},
        {"plain", "plain", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(percent_decode(c.text), c.lenient) << c.text;
        auto strict = percent_decode_strict(c.text);
        EXPECT_EQ(strict.has_value(), c.strict_ok) << c.text;
        if (strict) {
            EXPECT_EQ(*strict, c.lenient);
        }
    }
    EXPECT_EQ(percent_decode_strict("ab%G1").error(), "Invalid percent escape at offset 2.");
    // The "ü" becomes two escapes, one for each of its UTF-8 bytes, and "/" stays because it is in
    // `keep`.
    EXPECT_EQ(percent_encode("a b/ü%", "/"), "a%20b/%C3%BC%25");
    EXPECT_EQ(percent_decode(percent_encode("x y\xff", "")), "x y\xff");
}

TEST(Utf8, Validity) {
    struct Case {
        std::string bytes;
        bool valid;
    };
    // Among the invalid rows are a cut sequence, overlong forms of "/" in two and three bytes, the
    // surrogate U+D800 and U+110000, the first value past the limit. U+FFFF is valid:
    // noncharacters are still well-formed.
    const Case cases[] = {
        {"", true},           {"ascii", true},         {"\xc3\xbc", true},     {"\xf0\x9f\x98\x80", true},
        {"\xc3", false},      {"\xc0\xaf", false},     {"\xed\xa0\x80", false}, {"\xf4\x90\x80\x80", false},
        {"\xe0\x80\xaf", false}, {"\x80", false},      {"\xef\xbf\xbf", true},  {"a\xff", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << testing::PrintToString(c.bytes);
}

TEST(Random, NamesUseTheAlphabetAndDiffer) {
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        auto name = random_alphanumeric(6);
        ASSERT_TRUE(name.has_value());
        ASSERT_EQ(name->size(), 6u);
        for (char c : *name) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << *name;
        seen.insert(*name);
    }
    // With 62^6, about 57 billion, possible names, even one repeat in 50 draws is very unlikely;
    // the margin keeps chance from failing the test.
    EXPECT_GT(seen.size(), 45u);
    EXPECT_EQ(random_alphanumeric(0).value(), "");
    for (int i = 0; i < 100; ++i) EXPECT_LT(random_below(3).value(), 3u);
    EXPECT_FALSE(random_below(0).has_value());
}

}  // namespace
}  // namespace platform::base
