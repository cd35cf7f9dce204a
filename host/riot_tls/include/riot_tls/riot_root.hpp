#pragma once

#include <string_view>

namespace riot_tls {

// The game client root (LoL Game Engineering Certificate Authority, valid 2013-12-04 to 2043-11-27) as
// published PEM text. It is a constant of the program on purpose: nothing read at run time can change
// what the watcher trusts.
extern const std::string_view RIOT_ROOT_PEM;

} // namespace riot_tls
