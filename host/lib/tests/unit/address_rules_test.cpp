/*
 * Feeds tables of addresses to the checks that decide what may be opened and to the builder of the
 * content policy. Both address checks answer with the address to open or with an error: the video
 * check hands accepted text back unchanged, while the openable check may first cut fields out of a
 * mail address. The policy builder takes a backend address and answers with a whole policy string,
 * or fails.
 */
#include "core/address_rules.hpp"
#include "core/content_rules.hpp"

#include <gtest/gtest.h>

namespace neugeut::host {
namespace {

// The cases below take `data()` as a C string, which works because the view spans a whole literal
// and so ends at its terminator.
constexpr std::string_view NOT_YOUTUBE = "유튜브 주소만 열 수 있어요";

TEST(VideoAddress, AcceptsHttpsOnYoutubesThreeHostsOnly) {
    const struct {
        const char* address;
        const char* error; // nullptr: accepted
    } cases[] = {
        {"https://www.youtube.com/results?search_query=%EC%95%84%EB%A6%AC+%EA%B3%B5%EB%9E%B5", nullptr},
        {"https://youtube.com/watch?v=abc#t=30", nullptr},
        {"https://m.youtube.com:443/watch?v=abc", nullptr},
        {"https://WWW.YouTube.COM/watch?v=abc", nullptr},
        {"HTTPS://www.youtube.com/", nullptr},
        {"https://www.%79outube.com/", nullptr}, // the parser decodes the host as a browser would
        {"https://music.youtube.com/", NOT_YOUTUBE.data()},
        {"https://a.www.youtube.com/", NOT_YOUTUBE.data()},
        {"https://www.youtube.com./watch", NOT_YOUTUBE.data()},
        {"https://youtube.com.evil.example/", NOT_YOUTUBE.data()},
        {"https://evil.example/?u=https://www.youtube.com/", NOT_YOUTUBE.data()},
        {"https://www.youtube.com@evil.example/", NOT_YOUTUBE.data()},
        {"http://www.youtube.com/watch?v=abc", NOT_YOUTUBE.data()},
        {"wss://www.youtube.com/", NOT_YOUTUBE.data()},
        {"https:www.youtube.com", NOT_YOUTUBE.data()},
        {"https://[::1]/", NOT_YOUTUBE.data()},
    };
    for (const auto& c : cases) {
        auto checked = check_video_address(c.address);
        if (!c.error) {
            ASSERT_TRUE(checked) << c.address << ": " << checked.error().message;
            EXPECT_EQ(*checked, c.address);
        } else {
            ASSERT_FALSE(checked) << c.address;
            EXPECT_EQ(checked.error().message, c.error) << c.address;
        }
    }
}

TEST(VideoAddress, TextThatIsNotAnAddressGetsTheParsersReason) {
    // Browsers trim a leading space and read a backslash as a slash. Here both are refused, so the
    // checked text can't mean something else to the page that later loads it.
    for (const char* text : {"abc", "", " https://www.youtube.com/", "https://www.youtube.com/\\@evil"}) {
        auto checked = check_video_address(text);
        ASSERT_FALSE(checked) << text;
        const auto& message = checked.error().message;
        EXPECT_TRUE(message.starts_with("주소가 이상해요: ")) << message;
        // The prefix alone would satisfy the check above; a longer message proves that the
        // parser's reason follows it.
        EXPECT_GT(message.size(), std::string_view("주소가 이상해요: ").size()) << "no reason for " << text;
    }
}

TEST(OpenableAddress, OnlyMailTelephoneAndWebAddresses) {
    const struct {
        const char* address;
        bool accepted;
    } cases[] = {
        {"https://example.com/a?b=c", true},
        {"http://127.0.0.1:8080/", true},
        {"mailto:someone@example.com", true},
        {"tel:+82-10-1234-5678", true},
        {"HTTPS://example.com", true},
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"app://localhost/index.html", false},
        {"smb://server/share", false},
        {"http:no-host", false},
        {"not an address", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(check_openable_address(c.address).has_value(), c.accepted) << c.address;
}

// Field names are compared after percent-decoding, trimming and ignoring case, so `%61ttach` and
// `%20Attach%20` both count as `attach`. The remaining fields keep their order and spelling:
// `subject=a&Attachment=x&attach=y&body=b` becomes `subject=a&body=b`. When no field is left the
// question mark goes too. A value that merely mentions the word, as in `subject=attach%3Dnothing`,
// stays.
TEST(OpenableAddress, MailAddressesLoseTheirAttachments) {
    const struct {
        const char* address;
        const char* opened;
    } cases[] = {
        {"mailto:a@example.com?subject=hi&attach=/home/me/.ssh/id_ed25519",
         "mailto:a@example.com?subject=hi"},
        {"mailto:a@example.com?attachment=file:///etc/passwd&body=x", "mailto:a@example.com?body=x"},
        {"mailto:a@example.com?ATTACH=%2Fetc%2Fshadow", "mailto:a@example.com"},
        {"mailto:a@example.com?%61ttach=%2Fetc%2Fshadow&cc=b@example.com",
         "mailto:a@example.com?cc=b@example.com"},
        {"MAILTO:a@example.com?subject=a&Attachment=x&attach=y&body=b",
         "MAILTO:a@example.com?subject=a&body=b"},
        {"mailto:a@example.com?subject=attach%3Dnothing", "mailto:a@example.com?subject=attach%3Dnothing"},
        {"mailto:a@example.com?%20Attach%20=x&body=hi", "mailto:a@example.com?body=hi"},
        // A fragment means nothing to a mail program, so none is passed on for it to misread.
        {"mailto:a@example.com?body=hi#attach=x", "mailto:a@example.com?body=hi"},
        {"mailto:a@example.com", "mailto:a@example.com"},
        // Only mail programs read these; a web address keeps its query as the page wants it.
        {"https://example.com/?attach=x", "https://example.com/?attach=x"},
    };
    for (const auto& c : cases) {
        auto opened = check_openable_address(c.address);
        ASSERT_TRUE(opened) << c.address;
        EXPECT_EQ(*opened, c.opened) << c.address;
    }
}

TEST(ContentRules, ConnectSourceIsTheBackendsOriginOnly) {
    auto local = content_security_policy("http://127.0.0.1:54321");
    ASSERT_TRUE(local);
    // The whole string is compared, so a directive that is added, dropped or loosened has to be
    // changed here as well. The port is part of the origin and must appear.
    EXPECT_EQ(*local, "default-src 'self'; connect-src 'self' http://127.0.0.1:54321; font-src 'self'; "
                      "img-src 'self' data:; style-src 'self' 'unsafe-inline'; frame-src 'none'; "
                      "object-src 'none'; base-uri 'none'");

    auto hosted = content_security_policy("https://AbCd.Supabase.co/");
    ASSERT_TRUE(hosted);
    // The host is lower-cased and the final slash removed. The semicolon in the searched text
    // proves that nothing follows the origin.
    EXPECT_NE(hosted->find("connect-src 'self' https://abcd.supabase.co;"), std::string::npos) << *hosted;

    // In order: empty, no scheme, a scheme other than http or https, and a host with a space. A
    // space separates sources in a policy, so letting one through would add a second source.
    for (const char* bad : {"", "127.0.0.1:54321", "ftp://example.com", "https://a b"})
        EXPECT_FALSE(content_security_policy(bad)) << bad;
}

} // namespace
} // namespace neugeut::host
