#pragma once

// How this machine draws web pages: with a graphics card, or in software. Decided once, before the toolkit
// starts, because it changes how GTK and WebKit are set up.

#include <filesystem>

namespace neugeut::host::gtk {

enum class Rendering { Hardware, Software };

// Software when Mesa is told to draw in software (LIBGL_ALWAYS_SOFTWARE), or when `devices` holds neither
// a DRM render node (dri/renderD*) nor NVIDIA's own device: every OpenGL driver that is left then draws
// on the processor.
Rendering detect_rendering(const std::filesystem::path& devices = "/dev");

// Runs before GTK starts. Under software rendering, GTK's and WebKit's start-up OpenGL probes find
// nothing to use, yet each one loads Mesa's software rasteriser and LLVM into this process: together
// about 250 ms before the first window can show and 25 MiB that stay mapped. They are switched off here,
// unless the user has set them already.
void prepare_toolkit(Rendering rendering);

} // namespace neugeut::host::gtk
