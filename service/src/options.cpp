/*
 * Builds the service's options from built-in defaults, then the environment, then the command
 * line, each overriding the one before. parse_options walks the arguments once; the small parsers
 * it calls return a Result, and NEUGEUT_TRY hands their first failure to the caller, so options
 * come back only when everything has passed. Rules that join several settings run after the walk,
 * when the final values are known: check_llm then judges the model's address and reads its key.
 * is_loopback_host is the one test for what counts as this machine.
 */
#include "options.hpp"

#include <sys/stat.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace neugeut::service {

namespace {

// The usage text and the refusal of --llm-key spell this name out themselves, so a new name has to
// be changed there too.
constexpr const char* LLM_KEY_VARIABLE = "NEUGEUT_LLM_KEY";

// The port is left out, since neither the loopback test nor the provider's name depends on it.
struct UrlParts {
    std::string scheme;
    std::string host; // lower-case, without the brackets of an IPv6 address
};

// Changes ASCII letters alone, whatever the locale, so the bytes of a UTF-8 character pass through
// untouched.
std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// An option's whole number, from least to most.
Result<long long> whole_number(const std::string& option, const std::string& text, long long least,
                               long long most) {
    long long value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character it cannot use, so the end is compared too: "30s"
    // reads as 30 but is refused. An empty text, a leading space or plus sign, and a number too
    // big for long long fail as well.
    if (ec != std::errc() || end != text.data() + text.size() || value < least || value > most)
        return fail(option + "는 " + std::to_string(least) + "부터 " + std::to_string(most) +
                    "까지예요: " + text);
    return value;
}

// A setting from the environment; an empty one counts as not given.
std::optional<std::string> from_environment(const char* name) {
    const char* value = std::getenv(name);
    // The text is copied out, since getenv's pointer may stop being valid when the environment
    // changes.
    return value && *value ? std::optional<std::string>(value) : std::nullopt;
}

void drop_trailing_slashes(std::string& url) {
    while (!url.empty() && url.back() == '/')
        url.pop_back();
}

// Just enough of an address to decide how it may be reached: its scheme and host.
std::optional<UrlParts> split_url(std::string_view url) {
    auto colon = url.find("://");
    if (colon == std::string_view::npos)
        return std::nullopt;
    UrlParts parts{lower(url.substr(0, colon)), {}};
    std::string_view rest = url.substr(colon + 3);
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    if (authority.find('@') != std::string_view::npos)
        return std::nullopt; // credentials in the address would end up in logs
    // Brackets are handled before the port is cut off, because an IPv6 address has colons of its
    // own: "[::1]:8080" gives ::1.
    if (authority.starts_with("[")) {
        auto close = authority.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        parts.host = lower(authority.substr(1, close - 1));
    } else {
        parts.host = lower(authority.substr(0, authority.find(':')));
    }
    if (parts.host.empty())
        return std::nullopt;
    return parts;
}

// The name the cost page groups calls under: the known hosted providers by their usual key, a runtime
// on this machine as local-llm, anything else by its host.
std::string provider_for(const UrlParts& url) {
    static const std::pair<const char*, const char*> KNOWN[] = {
        {"generativelanguage.googleapis.com", "gemini"},
        {"api.anthropic.com", "claude"},
        {"api.upstage.ai", "solar"},
        {"api.openai.com", "openai"},
    };
    // Whole hosts are compared, already in lower case from split_url. A subdomain of a listed host
    // does not match and goes by its own name.
    for (const auto& [host, name] : KNOWN)
        if (url.host == host)
            return name;
    if (is_loopback_host(url.host))
        return "local-llm";
    return url.host;
}

Result<double> parse_dollars(std::string_view text) {
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars also reads "inf" and "nan" as numbers, hence the test for a finite value. "0.25"
    // and "0" pass; "-1", "$3" and "3 " do not.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value) ||
        value < 0)
        return fail("가격은 0 이상의 숫자여야 해요: " + std::string(text));
    return value;
}

// "MODEL=INPUT:OUTPUT", in dollars per million tokens.
Result<ModelPrice> parse_price(std::string_view text) {
    // Both marks are searched from the end, so a model's name may contain them. In "m:8b=0.5:1.5"
    // the equals sign is at 4 and the colon at 8, which gives the model m:8b, the input price from
    // the 8 - 4 - 1 = 3 characters "0.5", and the output price 1.5. In "m:8b=3" the last colon
    // comes before the equals sign, so the entry is refused.
    auto equals = text.rfind('=');
    auto colon = text.rfind(':');
    if (equals == std::string_view::npos || equals == 0 || colon == std::string_view::npos || colon < equals)
        return fail("--llm-price는 모델=입력가격:출력가격 (100만 토큰당 달러) 모양이어야 해요: " +
                    std::string(text));
    ModelPrice price;
    price.model = std::string(text.substr(0, equals));
    price.input_per_million = NEUGEUT_TRY(parse_dollars(text.substr(equals + 1, colon - equals - 1)));
    price.output_per_million = NEUGEUT_TRY(parse_dollars(text.substr(colon + 1)));
    return price;
}

// The key file must be a regular file that only its owner can read: a key anyone on the machine can
// read is as good as published.
Result<std::string> read_key_file(const std::string& path) {
    struct stat info {};
    // stat follows a symbolic link, so a link is judged by the file it leads to. Directories and
    // pipes are refused here, before anything is opened.
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return fail("키 파일을 찾지 못했어요: " + path);
    // Any permission bit for the group or for others is enough to refuse: 0640 leaves 040 under
    // this mask, while 0600 leaves 0.
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        return fail("키 파일은 주인만 읽을 수 있어야 해요 (chmod 600): " + path);
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    // An empty file sets the fail bit on text, not on file, so it gets past the next check and is
    // refused further down as an empty key.
    text << file.rdbuf();
    if (!file && !file.eof())
        return fail("키 파일을 읽지 못했어요: " + path);
    std::string key = text.str();
    // Editors usually end a file with a line break, so blanks at the end are dropped before the
    // checks. What is left of "abc\n" is abc; "abc\ndef\n" keeps its inner break and is refused
    // below.
    while (!key.empty() &&
           (key.back() == '\n' || key.back() == '\r' || key.back() == ' ' || key.back() == '\t'))
        key.pop_back();
    if (key.empty())
        return fail("키 파일이 비어 있어요: " + path);
    // A key goes into a header: a line break in it could add headers of its own.
    if (key.find_first_of("\r\n") != std::string::npos)
        return fail("키 파일에는 키 한 줄만 넣어 주세요: " + path);
    return key;
}

// Checks the model settings together and completes them in place: on_this_machine, the provider's
// name when none was given, the address without trailing slashes, and the key. It needs the final
// values, so it must run after every source of settings has been read.
Result<void> check_llm(LlmOptions& llm, const std::optional<std::string>& key_file) {
    if (!llm.enabled()) {
        // A model, key file or price without an address is refused, so a forgotten --llm-url does
        // not go unnoticed. A provider name, a time limit or the key variable alone is let
        // through.
        if (!llm.model.empty() || key_file || !llm.prices.empty())
            return fail("--llm-url 없이 모델 설정만 있어요");
        return {};
    }
    auto url = split_url(llm.url);
    if (!url || (url->scheme != "http" && url->scheme != "https"))
        return fail("--llm-url은 http:// 또는 https:// 주소여야 해요: " + llm.url);
    // The key and the conversation travel in the clear over http: only to this machine.
    if (url->scheme == "http" && !is_loopback_host(url->host))
        return fail("이 컴퓨터 밖의 모델 서버는 https로만 쓸 수 있어요: " + llm.url);
    if (llm.model.empty())
        return fail("--llm-url에는 --llm-model도 필요해요");
    // Worked out from the address, like the default provider name below, so changing the address
    // later would leave both out of step.
    llm.on_this_machine = is_loopback_host(url->host);
    if (llm.provider.empty())
        llm.provider = provider_for(*url);
    drop_trailing_slashes(llm.url);
    // A key file wins over the variable, and one that cannot be used is a failure instead of a
    // reason to try the variable. With neither, the model goes without a key, which is allowed.
    if (key_file) {
        llm.key = NEUGEUT_TRY(read_key_file(*key_file));
    } else if (auto key = from_environment(LLM_KEY_VARIABLE)) {
        llm.key = *key;
        // The variable is not trimmed as the file is: a line break at its very end is refused too.
        if (llm.key.find_first_of("\r\n") != std::string::npos)
            return fail(std::string(LLM_KEY_VARIABLE) + "에는 키 한 줄만 넣어 주세요");
    }
    return {};
}

} // namespace

// Decides by the text alone, without a name lookup. The host must come in lower case and without
// brackets, as split_url gives it; "LOCALHOST" or "[::1]" would not match.
bool is_loopback_host(std::string_view host) {
    if (host == "localhost" || host == "::1")
        return true;
    // 127.0.0.0/8, written as four decimal parts.
    if (!host.starts_with("127."))
        return false;
    int parts = 0;
    std::size_t at = 0;
    // The loop also runs when at equals the size, so a trailing dot is seen as an empty part and
    // refused. After a last part at is one past the size, which ends the loop.
    while (at <= host.size()) {
        std::size_t end = host.find('.', at);
        if (end == std::string_view::npos)
            end = host.size();
        unsigned value = 0;
        auto [stop, ec] = std::from_chars(host.data() + at, host.data() + end, value);
        // A part must be digits to its end and no more than 255. "127.0.0.1.example.com" fails at
        // example, so a name that merely begins like a loopback address is not taken for one.
        if (end == at || ec != std::errc() || stop != host.data() + end || value > 255)
            return false;
        ++parts;
        at = end + 1;
    }
    return parts == 4;
}

// XDG_DATA_HOME comes first, then HOME, and with neither a directory relative to the working
// directory, so the data then depends on where the service was started. A variable set to nothing
// counts as missing.
std::string default_data_dir() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        return std::string(xdg) + "/neugeut";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::string(home) + "/.local/share/neugeut";
    return ".neugeut";
}

// The keys also decide which names --source accepts. The usage text and the refusal in
// source_setting list them by hand, so a new source has to be added there as well.
const std::map<std::string, std::string>& default_source_urls() {
    static const std::map<std::string, std::string> urls = {
        {"upbit", "https://api.upbit.com"},
        {"ecb", "https://www.ecb.europa.eu"},
        {"twelvedata", "https://api.twelvedata.com"},
        {"finnhub", "https://finnhub.io"},
        {"ddragon", "https://ddragon.leagueoflegends.com"},
    };
    return urls;
}

namespace {

// "NAME=URL": a known source and an http or https address without a path.
Result<std::pair<std::string, std::string>> source_setting(const std::string& text) {
    auto equals = text.find('=');
    std::string name = text.substr(0, equals);
    // Without an equals sign name holds the whole text, so that case is tested before the name is
    // looked up.
    if (equals == std::string::npos || !default_source_urls().contains(name))
        return fail("--source는 이름=주소 꼴이에요 (upbit, ecb, twelvedata, finnhub, ddragon): " + text);
    std::string url = text.substr(equals + 1);
    drop_trailing_slashes(url);
    auto scheme = url.find("://");
    bool web = url.starts_with("http://") || url.starts_with("https://");
    // The order of the tests matters: when "://" is missing, scheme is npos and scheme + 3 would
    // wrap around, but !web has already decided.
    if (!web || url.find_first_of("/?#", scheme + 3) != std::string::npos || url.size() <= scheme + 3)
        return fail("--source 주소는 http:// 또는 https://로 시작하고 경로가 없어야 해요: " + url);
    return std::pair{name, url};
}

} // namespace

// The defaults and names in this text are written by hand, not taken from Options, so they must be
// changed together with parse_options and the fields it fills.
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
  --sample-data            answer market and game data from the generated sample data only, never
                           reaching the outside sources (the answers say it is sample data)
  --source NAME=URL        reach a source at another address (upbit, ecb, twelvedata, finnhub,
                           ddragon); the default is the real service
  --source-timeout-ms N    time limit of one request to a source (default 8000)
  --answer-wait-ms N       how long invest-quotes waits for the sources before answering with what
                           it has (default 3000)
  --source-key-file FILE   keys of the sources, readable by its owner only (lines twelve_data=KEY
                           and finnhub=KEY; default DATA-DIR/api-keys); NEUGEUT_TWELVE_DATA_KEY and
                           NEUGEUT_FINNHUB_KEY take precedence
A language model for the chat, instead of the local rule-based writer:
  --llm-url URL            the provider's chat-completions base address, for example
                           https://api.openai.com/v1 or http://127.0.0.1:8080/v1 (plain http only
                           to this machine)
  --llm-model NAME         the model to ask
  --llm-provider NAME      the name its calls are logged under (default from the address: gemini,
                           claude, solar, openai, local-llm, else the host)
  --llm-key-file FILE      a file holding the key, readable by its owner only; without it the key is
                           read from NEUGEUT_LLM_KEY (never from the command line)
  --llm-price MODEL=IN:OUT dollars per million prompt and completion tokens, for the cost page;
                           repeat for more models
  --llm-timeout-s N        longest wait for the provider's next byte (default 60)
  --llm-deadline-s N       longest a whole reply may take (default 300)
                           (also read from NEUGEUT_LLM_URL, NEUGEUT_LLM_MODEL, NEUGEUT_LLM_PROVIDER,
                           NEUGEUT_LLM_KEY_FILE and NEUGEUT_LLM_PRICES, entries joined by commas)
Several instances on one PostgreSQL database:
  --database-url URL       the database (postgresql://…; also read from NEUGEUT_DATABASE_URL) instead of
                           the data directory's SQLite file; the service's role must own no table
  --jwt-secret-file PATH   the token secret every instance shares, a file only its owner reads (also
                           read from NEUGEUT_JWT_SECRET); default: the data directory's own
  --public-url URL         the address clients reach the service at, for the tokens' issuer
One-shot commands (run on the data directory or database, print the result and exit):
  --migrate                apply the database's migrations, as the role that is to own the tables
  --mark-onboarded EMAIL   mark the account's profile as onboarded (the phone app does this)
  --add-oauth-client NAME REDIRECT_URI [CLIENT_URI]
                           register an application that may ask for consent; prints its client id
)";
}

// Expects the arguments without the program's name. When an option is repeated the last one wins,
// except that --llm-price adds entries and --source replaces only the entry of the same name.
Result<Options> parse_options(const std::vector<std::string>& args) {
    Options options;
    options.data_dir = default_data_dir();
    options.publishable_key = from_environment("NEUGEUT_PUBLISHABLE_KEY").value_or(options.publishable_key);
    options.demo_password = from_environment("NEUGEUT_DEMO_PASSWORD").value_or(options.demo_password);
    // Just the path is kept during the walk. check_llm opens the file afterwards, so one named in
    // the environment is never read when the command line names another.
    std::optional<std::string> key_file;
    // The model provider may also come from the environment, so a service that the desktop application
    // starts with its fixed options still finds it; an option given on the command line wins.
    options.llm.url = from_environment("NEUGEUT_LLM_URL").value_or("");
    options.llm.model = from_environment("NEUGEUT_LLM_MODEL").value_or("");
    options.llm.provider = from_environment("NEUGEUT_LLM_PROVIDER").value_or("");
    key_file = from_environment("NEUGEUT_LLM_KEY_FILE");
    if (auto prices = from_environment("NEUGEUT_LLM_PRICES")) {
        // "MODEL=IN:OUT,MODEL=IN:OUT"
        std::string_view rest = *prices;
        // "a=1:2,b=3:4" yields a=1:2 and leaves b=3:4 for the next round. A comma at the end is
        // harmless, but two in a row make an empty entry, which parse_price refuses.
        while (!rest.empty()) {
            auto comma = rest.find(',');
            options.llm.prices.push_back(NEUGEUT_TRY(parse_price(rest.substr(0, comma))));
            rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        }
    }
    // Tells the first --llm-price from the later ones: the first clears the table, the later ones
    // add to it.
    bool prices_given = false;
    options.database_url = from_environment("NEUGEUT_DATABASE_URL").value_or("");
    // The variable holds the secret itself, while --jwt-secret-file names a file to read it from.
    // Both meet the same length check after the walk.
    options.jwt_secret = from_environment("NEUGEUT_JWT_SECRET").value_or("");
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Moves i on, so the loop does not see the value as an option. It takes whatever comes
        // next, even a text beginning with --, and arg still refers to the option's own name for
        // the message.
        auto value = [&]() -> Result<std::string> {
            if (i + 1 >= args.size())
                return fail(arg + " 다음에 값이 필요해요");
            return args[++i];
        };
        if (arg == "--help" || arg == "-h") {
            // The walk goes on after this, so a bad option or setting elsewhere is still reported
            // instead of the help.
            options.help = true;
        } else if (arg == "--port") {
            std::string text = NEUGEUT_TRY(value());
            unsigned port = 0;
            auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
            // Reading into an unsigned number refuses a minus sign, and 65535 is the highest port
            // that fits the cast below.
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
            drop_trailing_slashes(options.site_url);
        } else if (arg == "--seed-demo") {
            options.seed_demo = true;
        } else if (arg == "--demo-password") {
            options.demo_password = NEUGEUT_TRY(value());
        } else if (arg == "--chat-pace-ms") {
            // The inner NEUGEUT_TRY passes on a missing value, the outer one a number outside the
            // range.
            options.chat_pace_ms = NEUGEUT_TRY(whole_number(arg, NEUGEUT_TRY(value()), 0, 10000));
        } else if (arg == "--llm-url") {
            options.llm.url = NEUGEUT_TRY(value());
        } else if (arg == "--llm-model") {
            options.llm.model = NEUGEUT_TRY(value());
        } else if (arg == "--llm-provider") {
            options.llm.provider = NEUGEUT_TRY(value());
            if (options.llm.provider.empty() || options.llm.provider.size() > 40)
                return fail("--llm-provider는 1~40자여야 해요");
        } else if (arg == "--llm-key-file") {
            key_file = NEUGEUT_TRY(value());
        } else if (arg == "--llm-price") {
            if (!prices_given)
                options.llm.prices.clear(); // the command line's table replaces the environment's
            prices_given = true;
            options.llm.prices.push_back(NEUGEUT_TRY(parse_price(NEUGEUT_TRY(value()))));
        } else if (arg == "--llm-timeout-s") {
            options.llm.timeout_s = NEUGEUT_TRY(whole_number(arg, NEUGEUT_TRY(value()), 1, 600));
        } else if (arg == "--llm-deadline-s") {
            options.llm.deadline_s = NEUGEUT_TRY(whole_number(arg, NEUGEUT_TRY(value()), 1, 3600));
        } else if (arg == "--llm-key" || arg == "--llm-api-key") {
            // Said without the value, which must not reach the error output either.
            return fail(
                arg + ": 키는 명령줄로 받지 않아요. NEUGEUT_LLM_KEY 환경 변수나 --llm-key-file을 써 주세요");
        } else if (arg == "--sample-data") {
            options.sample_data = true;
        } else if (arg == "--source") {
            std::string text = NEUGEUT_TRY(value());
            auto [name, url] = NEUGEUT_TRY(source_setting(text));
            // source_setting lets only known names through, so no unknown key gets into the map
            // here.
            options.source_urls[name] = url;
        } else if (arg == "--source-timeout-ms") {
            options.source_timeout_ms = NEUGEUT_TRY(whole_number(arg, NEUGEUT_TRY(value()), 1, 120000));
        } else if (arg == "--answer-wait-ms") {
            options.answer_wait_ms = NEUGEUT_TRY(whole_number(arg, NEUGEUT_TRY(value()), 1, 60000));
        } else if (arg == "--source-key-file") {
            // This is the file with the sources' keys, a different one from the local key_file for
            // the model. Its path is stored without opening it.
            options.key_file = NEUGEUT_TRY(value());
        } else if (arg == "--database-url") {
            options.database_url = NEUGEUT_TRY(value());
        } else if (arg == "--jwt-secret-file") {
            // Whoever reads the secret can sign tokens for any account: the same rule as for keys.
            options.jwt_secret = NEUGEUT_TRY(read_key_file(NEUGEUT_TRY(value())));
        } else if (arg == "--public-url") {
            options.public_url = NEUGEUT_TRY(value());
            drop_trailing_slashes(options.public_url);
        } else if (arg == "--migrate") {
            options.migrate = true;
        } else if (arg == "--mark-onboarded") {
            options.mark_onboarded = NEUGEUT_TRY(value());
        } else if (arg == "--add-oauth-client") {
            OAuthClientRequest client;
            client.name = NEUGEUT_TRY(value());
            client.redirect_uri = NEUGEUT_TRY(value());
            // The third value is optional: the next argument is taken as the client's address
            // unless it begins with --, so a following option is left for the loop.
            if (i + 1 < args.size() && !args[i + 1].starts_with("--"))
                client.client_uri = args[++i];
            options.add_oauth_client = client;
        } else {
            return fail("모르는 옵션이에요: " + arg);
        }
    }
    // An empty variable is passed over by from_environment, but an empty value on the command line
    // gets this far.
    if (options.publishable_key.empty())
        return fail("publishable key가 비어 있어요");
    // Done after the walk, so --llm-model may stand before --llm-url.
    NEUGEUT_TRY(check_llm(options.llm, key_file));
    // The secret signs every token: a short one could be guessed.
    if (!options.jwt_secret.empty() && options.jwt_secret.size() < 32)
        return fail("토큰 비밀 키는 32자 이상이어야 해요");
    // The migrate command in main connects to this address without testing it again.
    if (options.migrate && options.database_url.empty())
        return fail("--migrate에는 --database-url이 필요해요");
    return options;
}

} // namespace neugeut::service
