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
    for (auto label : {WindowLabel::Main, WindowLabel::Mini, WindowLabel::Video}) {
        if (label_name(label) == name)
            return label;
    }
    return std::nullopt;
}

} // namespace neugeut::host
