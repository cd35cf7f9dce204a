/*
 * Builds the fixed description of each window as a plain WindowSpec value; nothing here creates a
 * window or keeps state.
 */
#include "core/window_set.hpp"

namespace neugeut::host::window_set {

WindowSpec main_window() {
    // Designated initialisers must follow the order in which WindowSpec declares its fields, or
    // this does not compile.
    return {
        .label = WindowLabel::Main,
        .title = "느긋살이",
        .size = {1280, 820},
        .min_size = {960, 640},
        .placement = Placement::Centred,
        .stacking = Stacking::Normal,
        .page_kind = PageKind::Screens,
        .address = std::string(SCREENS_ADDRESS),
    };
}

WindowSpec mini_window() {
    return {
        .label = WindowLabel::Mini,
        .title = "느긋이",
        .size = {420, 640},
        .min_size = {360, 480},
        .placement = Placement::Centred,
        .stacking = Stacking::AlwaysOnTop,
        .page_kind = PageKind::Screens,
        .address = std::string(SCREENS_ADDRESS),
    };
}

// The caller supplies this page's address, which is moved into the spec unchecked; the other two
// windows load the screens' fixed address.
WindowSpec video_window(std::string address) {
    return {
        .label = WindowLabel::Video,
        .title = "영상 · 유튜브",
        .size = {760, 520},
        .min_size = {420, 320},
        .placement = Placement::ChosenBySystem,
        .stacking = Stacking::AlwaysOnTop,
        .page_kind = PageKind::External,
        .address = std::move(address),
    };
}

} // namespace neugeut::host::window_set
