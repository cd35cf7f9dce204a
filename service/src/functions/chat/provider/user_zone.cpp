#include "functions/chat/provider/user_zone.hpp"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

namespace neugeut::service::functions::provider {

namespace {

constexpr const char* ZONE_DIRECTORY = "/usr/share/zoneinfo/";
constexpr std::size_t FILE_LIMIT = 256 * 1024;

// The name comes from the user's profile: it may only name a file inside the zone directory.
bool is_zone_name(std::string_view zone) {
    if (zone.empty() || zone.size() > 64 || zone.front() == '/' || zone.find("..") != std::string_view::npos)
        return false;
    for (char c : zone)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' ||
              c == '_' || c == '-' || c == '+'))
            return false;
    return true;
}

std::int64_t big_endian(const std::string& data, std::size_t at, int bytes) {
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value = (value << 8) | static_cast<unsigned char>(data[at + i]);
    if (bytes == 4)
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    return static_cast<std::int64_t>(value);
}

struct Header {
    std::int64_t isutcnt, isstdcnt, leapcnt, timecnt, typecnt, charcnt;
};

std::optional<Header> header_at(const std::string& data, std::size_t at) {
    if (data.size() < at + 44 || data.compare(at, 4, "TZif") != 0)
        return std::nullopt;
    Header h{big_endian(data, at + 20, 4), big_endian(data, at + 24, 4), big_endian(data, at + 28, 4),
             big_endian(data, at + 32, 4), big_endian(data, at + 36, 4), big_endian(data, at + 40, 4)};
    if (h.isutcnt < 0 || h.isstdcnt < 0 || h.leapcnt < 0 || h.timecnt < 0 || h.typecnt <= 0 || h.charcnt < 0)
        return std::nullopt;
    return h;
}

std::size_t block_size(const Header& h, int time_size) {
    return static_cast<std::size_t>(h.timecnt * time_size + h.timecnt + h.typecnt * 6 + h.charcnt +
                                    h.leapcnt * (time_size + 4) + h.isstdcnt + h.isutcnt);
}

} // namespace

std::optional<int> utc_offset_minutes(std::string_view zone, Millis at) {
    if (!is_zone_name(zone))
        return std::nullopt;
    std::ifstream file(ZONE_DIRECTORY + std::string(zone), std::ios::binary);
    if (!file)
        return std::nullopt;
    std::string data(std::istreambuf_iterator<char>(file), {});
    if (data.size() > FILE_LIMIT)
        return std::nullopt;
    // 1. The version 1 block with 32-bit times comes first; version 2 and later files follow it with a
    //    second header and 64-bit times, which reach past 2038.
    auto first = header_at(data, 0);
    if (!first)
        return std::nullopt;
    std::size_t block = 44;
    Header h = *first;
    int time_size = 4;
    if (data[4] >= '2') {
        std::size_t second_at = 44 + block_size(*first, 4);
        auto second = header_at(data, second_at);
        if (!second)
            return std::nullopt;
        block = second_at + 44;
        h = *second;
        time_size = 8;
    }
    if (data.size() < block + block_size(h, time_size))
        return std::nullopt;
    // 2. The last transition at or before the instant names the local time type in force; before the
    //    first one, the first type is. Past the last transition the last type stays, which the full
    //    files of the system database make true until 2037.
    std::int64_t seconds = at / 1000;
    std::size_t types_at = block + static_cast<std::size_t>(h.timecnt * time_size);
    std::size_t infos_at = types_at + static_cast<std::size_t>(h.timecnt);
    std::int64_t type = 0;
    for (std::int64_t i = 0; i < h.timecnt; ++i) {
        if (big_endian(data, block + static_cast<std::size_t>(i * time_size), time_size) > seconds)
            break;
        type = static_cast<unsigned char>(data[types_at + static_cast<std::size_t>(i)]);
    }
    if (type >= h.typecnt)
        return std::nullopt;
    std::int64_t offset = big_endian(data, infos_at + static_cast<std::size_t>(type * 6), 4);
    if (offset < -26 * 3600 || offset > 26 * 3600)
        return std::nullopt;
    return static_cast<int>(offset / 60);
}

} // namespace neugeut::service::functions::provider
