/*
 * Turns window labels into names and back, and shortcuts into readable text. label_from_name
 * compares against label_name, so the switch holds the names for both directions.
 */
#include "platform/shell.hpp"

namespace neugeut::host {

std::string_view label_name(WindowLabel label) {
    switch (label) {
    case WindowLabel::Main:
        return "main";
    case WindowLabel::Mini:
        return "mini";
    case WindowLabel::Video:
        return "video";
    }
    return "main";
}

std::optional<WindowLabel> label_from_name(std::string_view name) {
    // A label left out of this list still has a name but cannot be found by it.
    for (auto label : {WindowLabel::Main, WindowLabel::Mini, WindowLabel::Video}) {
        if (label_name(label) == name)
            return label;
    }
    return std::nullopt;
}

std::string display_text(const Shortcut& shortcut) {
    std::string text;
    const struct {
        unsigned bit;
        const char* name;
    } names[] = {
        {modifier::CONTROL, "Ctrl"},
        {modifier::SHIFT, "Shift"},
        {modifier::ALT, "Alt"},
        {modifier::SUPER, "Super"},
    };
    // The table order fixes the text: Shift and Control with "Space" give "Ctrl+Shift+Space".
    for (const auto& name : names) {
        if (shortcut.modifiers & name.bit)
            text += std::string(name.name) + "+";
    }
    return text + shortcut.key;
}

} // namespace neugeut::host
