#pragma once

// Where a window's page may go. Screen windows stay on the application's own pages; the video window stays
// on https pages. A link the user follows to anywhere else opens in the default browser, if the opener
// accepts it; anything a page tries on its own is refused.

#include "platform/shell.hpp"

namespace neugeut::host {

enum class NavigationDecision { Allow, OpenOutside, Refuse };
enum class Initiator { User, Page };
enum class Target { SameWindow, NewWindow };

NavigationDecision decide_navigation(PageKind page_kind, std::string_view address, Initiator initiator,
                                     Target target);

} // namespace neugeut::host
