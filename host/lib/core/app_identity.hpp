#pragma once

// The application's identity, fixed at build time.

#include <string_view>

#ifndef NEUGEUT_VERSION
#error "NEUGEUT_VERSION comes from the project version in CMake"
#endif

namespace neugeut::host::identity {

inline constexpr std::string_view PRODUCT_NAME = "느긋살이";
inline constexpr std::string_view VERSION = NEUGEUT_VERSION;
inline constexpr std::string_view IDENTIFIER = "app.neugeut.desktop";
inline constexpr std::string_view DESCRIPTION = "느긋살이 데스크톱 앱";

// The platform this program was built for, as the screens read it from `app_info`.
#if defined(_WIN32)
inline constexpr std::string_view OS_NAME = "windows";
#elif defined(__APPLE__)
inline constexpr std::string_view OS_NAME = "macos";
#else
inline constexpr std::string_view OS_NAME = "linux";
#endif

} // namespace neugeut::host::identity
