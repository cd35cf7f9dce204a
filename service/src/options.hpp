#pragma once

// Command-line options of neugeut-service.

#include <neugeut/result.hpp>

#include <optional>
#include <string>
#include <vector>

namespace neugeut::service {

struct OAuthClientRequest {
    std::string name;
    std::string redirect_uri;
    std::string client_uri;
};

struct Options {
    std::string address = "127.0.0.1";
    unsigned short port = 54321;
    std::string data_dir;
    std::string publishable_key = "sb_publishable_neugeut_local";
    // Where the screens are served; the OAuth entry sends browsers to its /oauth/consent page.
    std::string site_url = "http://127.0.0.1:4173";
    bool seed_demo = false;
    // Milliseconds between the small pieces of a chat reply, so it reads as typed; 0 sends at once.
    long long chat_pace_ms = 30;
    std::string demo_password; // empty: a fresh random one, printed
    // One-shot commands: do the job on the data directory and exit.
    std::optional<std::string> mark_onboarded;
    std::optional<OAuthClientRequest> add_oauth_client;
    bool help = false;
};

// The default data directory: $XDG_DATA_HOME/neugeut, else ~/.local/share/neugeut.
std::string default_data_dir();
Result<Options> parse_options(const std::vector<std::string>& args);
const char* usage();

} // namespace neugeut::service
