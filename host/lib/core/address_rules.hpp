#pragma once

// Which addresses the host agrees to open, and where. Each rule parses the address as an absolute URL
// first; host names are compared after ASCII lower-casing.

#include "neugeut/result.hpp"

#include <string>
#include <string_view>

namespace neugeut::host {

// YouTube's three web host names: the bare domain, its `www` and its `m` sub-domains.
inline constexpr std::string_view YOUTUBE_HOSTS[] = {"youtube.com", "www.youtube.com", "m.youtube.com"};

// Accepts an https address on one of YouTube's hosts and answers it unchanged; any port, path, query and
// fragment. The errors are the texts `open_video` answers.
Result<std::string> check_video_address(std::string_view address);

// Accepts a mailto, tel, http or https address for the system opener, and answers the address to open:
// a mail address without the parameters that would attach files, anything else unchanged.
Result<std::string> check_openable_address(std::string_view address);

// Whether the address is an absolute https address with a host.
bool is_https_address(std::string_view address);

// The origin (scheme, host, port) of an absolute http or https address, lower-cased, as a content
// security policy source.
Result<std::string> origin_of(std::string_view address);

} // namespace neugeut::host
