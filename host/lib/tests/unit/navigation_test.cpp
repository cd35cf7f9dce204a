#include "core/navigation.hpp"

#include <gtest/gtest.h>

namespace neugeut::host {
namespace {

TEST(Navigation, ScreensStayHomeVideoStaysOnHttpsAndUsersLinksOpenOutside) {
    using enum NavigationDecision;
    constexpr auto User = Initiator::User;
    constexpr auto Page = Initiator::Page;
    constexpr auto Same = Target::SameWindow;
    constexpr auto New = Target::NewWindow;
    const struct {
        PageKind page_kind;
        const char* address;
        Initiator initiator;
        Target target;
        NavigationDecision decision;
    } cases[] = {
        {PageKind::Screens, "app://localhost/", Page, Same, Allow},
        {PageKind::Screens, "app://localhost/oauth/consent?authorization_id=1", User, Same, Allow},
        {PageKind::Screens, "app://localhost/", User, New, Refuse},
        {PageKind::Screens, "app://localhost.evil/", Page, Same, Refuse},
        {PageKind::Screens, "https://example.com/", User, Same, OpenOutside},
        {PageKind::Screens, "https://example.com/", User, New, OpenOutside},
        {PageKind::Screens, "mailto:a@example.com", User, Same, OpenOutside},
        {PageKind::Screens, "https://example.com/", Page, Same, Refuse},
        {PageKind::Screens, "https://example.com/", Page, New, Refuse},
        {PageKind::Screens, "file:///etc/passwd", User, Same, Refuse},
        {PageKind::Screens, "javascript:alert(1)", User, New, Refuse},
        {PageKind::External, "https://www.youtube.com/watch?v=1", Page, Same, Allow},
        {PageKind::External, "https://accounts.google.com/", User, Same, Allow},
        {PageKind::External, "about:blank", Page, Same, Allow},
        {PageKind::External, "http://www.youtube.com/", Page, Same, Refuse},
        {PageKind::External, "http://example.com/", User, Same, OpenOutside},
        {PageKind::External, "https://example.com/", User, New, OpenOutside},
        {PageKind::External, "https://example.com/", Page, New, Refuse},
        {PageKind::External, "app://localhost/", User, Same, Refuse},
        {PageKind::External, "file:///etc/passwd", Page, Same, Refuse},
    };
    for (const auto& c : cases) {
        // The streamed text repeats the row's inputs, so a failure identifies the case without
        // counting rows.
        EXPECT_EQ(decide_navigation(c.page_kind, c.address, c.initiator, c.target), c.decision)
            << c.address
            << (c.page_kind == PageKind::Screens ? " in a screen window" : " in the video window")
            << (c.initiator == User ? " by the user" : " by the page")
            << (c.target == New ? " in a new window" : "");
    }
}

} // namespace
} // namespace neugeut::host
