/*
 * Decides where a page may go from its kind, the address, who started the move and the target
 * window. The same-window rules come first; whatever they do not allow can still open outside if
 * the user started it.
 */
#include "core/navigation.hpp"

#include "core/address_rules.hpp"
#include "core/window_set.hpp"

namespace neugeut::host {

namespace {

bool is_screens_address(std::string_view address) {
    // The slash ends the origin, so a longer host or port that merely begins with the same text
    // does not match.
    return address.starts_with(std::string(window_set::SCREENS_ORIGIN) + "/");
}

} // namespace

NavigationDecision decide_navigation(PageKind page_kind, std::string_view address, Initiator initiator,
                                     Target target) {
    if (target == Target::SameWindow) {
        if (page_kind == PageKind::Screens && is_screens_address(address))
            return NavigationDecision::Allow;
        if (page_kind == PageKind::External && (address == "about:blank" || is_https_address(address)))
            return NavigationDecision::Allow;
    }
    if (initiator == Initiator::User && check_openable_address(address))
        return NavigationDecision::OpenOutside;
    return NavigationDecision::Refuse;
}

} // namespace neugeut::host
