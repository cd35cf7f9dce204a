#include "options.hpp"

#include <charconv>
#include <cstdlib>

namespace neugeut::service {

std::string default_data_dir() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        return std::string(xdg) + "/neugeut";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::string(home) + "/.local/share/neugeut";
    return ".neugeut";
}

const char* usage() {
    return R"(neugeut-service: the local stand-in for the 느긋살이 hosted backend.

Usage: neugeut-service [options]
  --port N                 port to listen on (default 54321; 0 picks a free one and prints it)
  --address ADDR           address to listen on (default 127.0.0.1)
  --data-dir DIR           where the data file and the token secret live
                           (default $XDG_DATA_HOME/neugeut or ~/.local/share/neugeut)
  --publishable-key KEY    the key clients send as apikey (default sb_publishable_neugeut_local;
                           also read from NEUGEUT_PUBLISHABLE_KEY)
  --site-url URL           where the screens are served, for the OAuth consent page
                           (default http://127.0.0.1:4173)
  --seed-demo              create the demo account with sample data if it is missing, give it a
                           fresh password and print both
  --demo-password PASS     use this password for the demo account instead of a random one
                           (also read from NEUGEUT_DEMO_PASSWORD)
  --chat-pace-ms N         milliseconds between the pieces of a streamed chat reply (default 30;
                           0 sends the whole reply at once)
One-shot commands (run on the data directory, print the result and exit):
  --mark-onboarded EMAIL   mark the account's profile as onboarded (the phone app does this)
  --add-oauth-client NAME REDIRECT_URI [CLIENT_URI]
                           register an application that may ask for consent; prints its client id
)";
}

Result<Options> parse_options(const std::vector<std::string>& args) {
    Options options;
    options.data_dir = default_data_dir();
    if (const char* key = std::getenv("NEUGEUT_PUBLISHABLE_KEY"); key && *key)
        options.publishable_key = key;
    if (const char* password = std::getenv("NEUGEUT_DEMO_PASSWORD"); password && *password)
        options.demo_password = password;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        auto value = [&]() -> Result<std::string> {
            if (i + 1 >= args.size())
                return fail(arg + " 다음에 값이 필요해요");
            return args[++i];
        };
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--port") {
            std::string text = NEUGEUT_TRY(value());
            unsigned port = 0;
            auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
            if (ec != std::errc() || end != text.data() + text.size() || port > 65535)
                return fail("포트 번호가 이상해요: " + text);
            options.port = static_cast<unsigned short>(port);
        } else if (arg == "--address") {
            options.address = NEUGEUT_TRY(value());
        } else if (arg == "--data-dir") {
            options.data_dir = NEUGEUT_TRY(value());
        } else if (arg == "--publishable-key") {
            options.publishable_key = NEUGEUT_TRY(value());
        } else if (arg == "--site-url") {
            options.site_url = NEUGEUT_TRY(value());
            while (!options.site_url.empty() && options.site_url.back() == '/')
                options.site_url.pop_back();
        } else if (arg == "--seed-demo") {
            options.seed_demo = true;
        } else if (arg == "--demo-password") {
            options.demo_password = NEUGEUT_TRY(value());
        } else if (arg == "--chat-pace-ms") {
            std::string text = NEUGEUT_TRY(value());
            long long pace = 0;
            auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), pace);
            if (ec != std::errc() || end != text.data() + text.size() || pace < 0 || pace > 10000)
                return fail("--chat-pace-ms는 0부터 10000까지예요: " + text);
            options.chat_pace_ms = pace;
        } else if (arg == "--mark-onboarded") {
            options.mark_onboarded = NEUGEUT_TRY(value());
        } else if (arg == "--add-oauth-client") {
            OAuthClientRequest client;
            client.name = NEUGEUT_TRY(value());
            client.redirect_uri = NEUGEUT_TRY(value());
            if (i + 1 < args.size() && !args[i + 1].starts_with("--"))
                client.client_uri = args[++i];
            options.add_oauth_client = client;
        } else {
            return fail("모르는 옵션이에요: " + arg);
        }
    }
    if (options.publishable_key.empty())
        return fail("publishable key가 비어 있어요");
    return options;
}

} // namespace neugeut::service
