/*
 * Pins down how URLs are read, resolved against a base and written, with tables of input and
 * expected text. The tables compare serialize() output rather than single fields, so a row covers
 * parsing and writing together. The last test covers the builders, which take raw text and encode
 * it.
 */
#include "platform/url/url.h"

#include <gtest/gtest.h>

namespace pu = platform::url;

TEST(UrlParse, SerializesAsBrowsersDo) {
    struct Case { const char* input; const char* href; const char* origin; };
    // Port 443 is the https default and disappears, while 8443 stays. 0x7f.1 is 127 and a last
    // part that fills three bytes, hence 127.0.0.1. In [1:0:0:2::3:0] the :: covers two zeros, and
    // of the two equal runs the first is shortened on output. An apostrophe is encoded in a query
    // but not in a path.
    const Case cases[] = {
        {"https://Example.COM", "https://example.com/", "https://example.com"},
        {"https://example.com:443/a/./b/../c", "https://example.com/a/c", "https://example.com"},
        {"https://example.com:8443/", "https://example.com:8443/", "https://example.com:8443"},
        {"HTTP://u:p@host/x?q=a b#f g", "http://u:p@host/x?q=a%20b#f%20g", "http://host"},
        {"https://host/a\\b/%2e%2E/c", "https://host/a/c", "https://host"},
        {"https://host/ä?ü#ö", "https://host/%C3%A4?%C3%BC#%C3%B6", "https://host"},
        {"https://münchen.de/", "https://xn--mnchen-3ya.de/", "https://xn--mnchen-3ya.de"},
        {"http://0x7f.1/", "http://127.0.0.1/", "http://127.0.0.1"},
        {"http://[0:0:0:0:0:0:0:1]:80/", "http://[::1]/", "http://[::1]"},
        {"http://[1:0:0:2::3:0]/", "http://[1::2:0:0:3:0]/", "http://[1::2:0:0:3:0]"},
        {"mailto:Someone@Example.com?subject=hi", "mailto:Someone@Example.com?subject=hi", "null"},
        {"  https://host/\tpath\n ", "https://host/path", "https://host"},
        {"file:///C|/dir/../x", "file:///C:/x", "null"},
        {"https://host/it's?it's", "https://host/it's?it%27s", "https://host"},
    };
    for (const auto& c : cases) {
        auto url = pu::parse(c.input);
        // ASSERT ends the test here, since the lines below dereference the result.
        ASSERT_TRUE(url.has_value()) << c.input;
        EXPECT_EQ(url->serialize(), c.href) << c.input;
        EXPECT_EQ(url->origin(), c.origin) << c.input;
    }
}

TEST(UrlParse, RefusesInvalidInput) {
    // 65536 is one above the largest port, 256 one above the largest last byte, and %00 decodes to
    // a NUL, which a host can't hold.
    const char* bad[] = {"", "no scheme", "https://", "https://ho st/", "http://host:65536/", "http://host:x/",
                         "http://[::1/", "http://1.2.3.256/", "https://a@/", "http://exa%00mple/"};
    for (const char* input : bad) {
        auto url = pu::parse(input);
        EXPECT_FALSE(url.has_value()) << input;
        // error() may be read only when there is no value.
        if (!url) {
            EXPECT_EQ(url.error(), "Invalid URL");
        }
    }
}

TEST(UrlParse, ResolvesReferencesAgainstABase) {
    // README.md is the last segment, so relative paths start from docs/. Six ".." against four
    // folders stop at the root, and #top doesn't carry over, even for an empty reference.
    auto base = pu::parse("https://raw.host/owner/repo/abc123/docs/README.md?x=1#top");
    ASSERT_TRUE(base);
    struct Case { const char* ref; const char* href; };
    const Case cases[] = {
        {"img/a.png", "https://raw.host/owner/repo/abc123/docs/img/a.png"},
        {"../b.md", "https://raw.host/owner/repo/abc123/b.md"},
        {"../../../../../../c", "https://raw.host/c"},
        {"//other.host/p", "https://other.host/p"},
        {"/root", "https://raw.host/root"},
        {"?y=2", "https://raw.host/owner/repo/abc123/docs/README.md?y=2"},
        {"#sec", "https://raw.host/owner/repo/abc123/docs/README.md?x=1#sec"},
        {"", "https://raw.host/owner/repo/abc123/docs/README.md?x=1"},
        {"http://elsewhere/", "http://elsewhere/"},
        {"api/inst/v2/artifacts/nuv/1.18.0/x86_64-pc-windows-msvc/package.msi",
         "https://raw.host/owner/repo/abc123/docs/api/inst/v2/artifacts/nuv/1.18.0/x86_64-pc-windows-msvc/package.msi"},
    };
    for (const auto& c : cases) {
        auto url = pu::parse(c.ref, &*base);
        ASSERT_TRUE(url.has_value()) << c.ref;
        EXPECT_EQ(url->serialize(), c.href) << c.ref;
    }
    auto mail = pu::parse("mailto:x@y");
    // A mailto URL has an opaque path, which gives a relative path nothing to resolve against.
    EXPECT_FALSE(pu::parse("relative", &*mail).has_value());
}

TEST(UrlBuild, SegmentsAndForms) {
    EXPECT_EQ(pu::encode_path_segment("a/b c?#%\\é"), "a%2Fb%20c%3F%23%25%5C%C3%A9");
    auto url = pu::parse("https://api.host/");
    ASSERT_TRUE(url);
    pu::append_path_segment(*url, "projects");
    // The slash is data here and becomes %2F, so the text stays one segment.
    pu::append_path_segment(*url, "group/sub");
    EXPECT_EQ(url->serialize(), "https://api.host/projects/group%2Fsub");
    std::pair<std::string, std::string> pairs[] = {{"currentVersion", "1.17.127"}, {"q", "a b&c=d/é"}};
    EXPECT_EQ(pu::form_urlencode(pairs), "currentVersion=1.17.127&q=a+b%26c%3Dd%2F%C3%A9");
}
