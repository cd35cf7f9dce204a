#pragma once

// Command-line options of neugeut-service.

#include <neugeut/result.hpp>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace neugeut::service {

struct OAuthClientRequest {
    std::string name;
    std::string redirect_uri;
    std::string client_uri;
};

// A model provider that speaks the chat-completions protocol, in place of the local writer. The key is
// read from NEUGEUT_LLM_KEY or from a file only its owner can read, never from the command line, so it
// shows up in no process list and no shell history.
struct ModelPrice {
    std::string model;
    double input_per_million = 0;  // dollars per million prompt tokens
    double output_per_million = 0; // dollars per million completion tokens
};

struct LlmOptions {
    std::string url;              // the provider's base address (…/v1); empty: the local writer answers
    std::string model;            // sent with every request
    std::string provider;         // the name its calls are logged under; by default from the address
    std::string key;              // empty: no Authorization header (local runtimes need none)
    bool on_this_machine = false; // a runtime on the loopback address: no proxy, and free unless priced
    std::vector<ModelPrice> prices;
    // Longest wait for the provider's next byte, the first one included.
    long long timeout_s = 60;
    // Longest a whole reply may take, however steadily the provider keeps sending.
    long long deadline_s = 300;

    bool enabled() const { return !url.empty(); }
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
    LlmOptions llm;
    // Market and game data: the outside sources (the real services unless an address is given for one),
    // or, with sample_data, the generated sample data only.
    bool sample_data = false;
    std::map<std::string, std::string> source_urls; // source name → base address (scheme, host, port)
    long long source_timeout_ms = 8000;             // one request to a source, all told
    long long answer_wait_ms = 3000;                // how long invest-quotes waits for the sources
    std::string key_file;                           // empty: <data-dir>/api-keys
    // A PostgreSQL server instead of the data directory's SQLite file (a libpq URI or connection string).
    std::string database_url;
    // The token secret shared by every instance of one database; empty: the data directory's own.
    std::string jwt_secret;
    // The address clients reach the service at (behind a load balancer, the balancer's), for the
    // tokens' issuer; empty: the address and port listened on.
    std::string public_url;
    // One-shot: applies the database's migrations (as the role that owns the tables) and exits.
    bool migrate = false;
    // One-shot commands: do the job on the data directory and exit.
    std::optional<std::string> mark_onboarded;
    std::optional<OAuthClientRequest> add_oauth_client;
    bool help = false;
};

// True for an address on this machine only: localhost, 127.0.0.0/8 or ::1.
bool is_loopback_host(std::string_view host);
// The outside sources by name, each with the address of the real service.
const std::map<std::string, std::string>& default_source_urls();

// The default data directory: $XDG_DATA_HOME/neugeut, else ~/.local/share/neugeut.
std::string default_data_dir();
Result<Options> parse_options(const std::vector<std::string>& args);
const char* usage();

} // namespace neugeut::service
