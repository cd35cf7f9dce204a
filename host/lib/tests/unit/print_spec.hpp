/*
 * Gives GoogleTest a PrintTo overload that writes a WindowSpec as one readable line in place of
 * raw bytes. GoogleTest finds it by argument-dependent lookup, so a test that compares specs has
 * to include it.
 */
#pragma once

// Readable failure messages for window specs.

#include "platform/shell.hpp"

#include <ostream>

namespace neugeut::host {

inline void PrintTo(const WindowSpec& spec, std::ostream* out) {
    *out << "{" << label_name(spec.label) << " \"" << spec.title << "\" " << spec.size.width << "x"
         << spec.size.height << " min " << spec.min_size.width << "x" << spec.min_size.height
         << (spec.placement == Placement::Centred ? " centred" : " placed by the system")
         << (spec.stacking == Stacking::AlwaysOnTop ? " on top" : "")
         << (spec.page_kind == PageKind::Screens ? " screens " : " external ") << spec.address << "}";
}

} // namespace neugeut::host
