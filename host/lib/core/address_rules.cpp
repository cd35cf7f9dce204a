#include "core/address_rules.hpp"

#include <algorithm>
#include <array>
#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>
#include <boost/url/url_view.hpp>

namespace neugeut::host {

namespace {

constexpr std::string_view BAD_ADDRESS = "주소가 이상해요: ";

std::string ascii_lower(std::string_view text) {
    std::string lowered(text);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](unsigned char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : char(c); });
    return lowered;
}

bool has_scheme(std::string_view text) {
    auto colon = text.find(':');
    if (colon == 0 || colon == std::string_view::npos)
        return false;
    auto is_alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!is_alpha(text[0]))
        return false;
    return std::all_of(text.begin() + 1, text.begin() + colon, [&](char c) {
        return is_alpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    });
}

// The parser's reason, in words a person can act on; the parser's own code stays in brackets for whoever
// reports the problem.
std::string parse_failure_reason(std::string_view text, const boost::system::error_code& error) {
    if (text.empty())
        return "주소가 비어 있어요";
    if (!has_scheme(text))
        return "https: 처럼 주소의 종류로 시작하지 않아요 (" + error.message() + ")";
    return "주소에 쓸 수 없는 글자나 형식이 있어요 (" + error.message() + ")";
}

Result<boost::urls::url_view> parse_absolute(std::string_view address) {
    auto parsed = boost::urls::parse_uri(address);
    if (!parsed)
        return fail(std::string(BAD_ADDRESS) + parse_failure_reason(address, parsed.error()));
    return *parsed;
}

bool is_web_scheme(const boost::urls::url_view& url) {
    return url.scheme_id() == boost::urls::scheme::http || url.scheme_id() == boost::urls::scheme::https;
}

// Mail programs take `attach` and `attachment` in a mail address as files to attach, so a page could
// otherwise have the user send any file of theirs with one press. Those parameters are dropped, whatever
// their case or encoding; the fragment too, which means nothing to a mail program and which some read
// as part of the last parameter. Everything else is passed on as written.
std::string without_attachments(const boost::urls::url_view& address) {
    boost::urls::url cleaned(address);
    cleaned.remove_fragment();
    auto params = cleaned.params();
    for (auto it = params.begin(); it != params.end();) {
        std::string key = ascii_lower((*it).key);
        auto not_space = [](char c) { return c != ' ' && c != '\t'; };
        key.erase(key.begin(), std::find_if(key.begin(), key.end(), not_space));
        key.erase(std::find_if(key.rbegin(), key.rend(), not_space).base(), key.end());
        if (key == "attach" || key == "attachment")
            it = params.erase(it);
        else
            ++it;
    }
    if (params.empty())
        cleaned.remove_query();
    return std::string(cleaned.buffer());
}

} // namespace

Result<std::string> check_video_address(std::string_view address) {
    auto url = NEUGEUT_TRY(parse_absolute(address));
    constexpr std::string_view NOT_YOUTUBE = "유튜브 주소만 열 수 있어요";
    if (url.scheme_id() != boost::urls::scheme::https)
        return fail(std::string(NOT_YOUTUBE));
    if (url.host_type() != boost::urls::host_type::name)
        return fail(std::string(NOT_YOUTUBE));
    auto host = ascii_lower(url.host());
    if (std::find(std::begin(YOUTUBE_HOSTS), std::end(YOUTUBE_HOSTS), host) == std::end(YOUTUBE_HOSTS))
        return fail(std::string(NOT_YOUTUBE));
    return std::string(address);
}

Result<std::string> check_openable_address(std::string_view address) {
    auto url = NEUGEUT_TRY(parse_absolute(address));
    const auto scheme = ascii_lower(url.scheme());
    constexpr std::array ALLOWED = {std::string_view("mailto"), std::string_view("tel"),
                                    std::string_view("http"), std::string_view("https")};
    if (std::find(ALLOWED.begin(), ALLOWED.end(), scheme) == ALLOWED.end())
        return fail(std::string("메일, 전화, 웹 주소만 열 수 있어요"));
    // A web address without a host would leave the browser to guess what was meant.
    if (is_web_scheme(url) && url.host().empty())
        return fail(std::string(BAD_ADDRESS) + "웹 주소에 호스트가 없어요");
    if (scheme == "mailto")
        return without_attachments(url);
    return std::string(address);
}

bool is_https_address(std::string_view address) {
    auto url = boost::urls::parse_uri(address);
    return url && url->scheme_id() == boost::urls::scheme::https && !url->host().empty();
}

Result<std::string> origin_of(std::string_view address) {
    auto url = NEUGEUT_TRY(parse_absolute(address));
    if (!is_web_scheme(url) || url.encoded_host().empty())
        return fail(std::string(BAD_ADDRESS) + "http 또는 https 주소가 아니에요");
    std::string origin = ascii_lower(url.scheme()) + "://" + ascii_lower(url.encoded_host_and_port());
    return origin;
}

} // namespace neugeut::host
