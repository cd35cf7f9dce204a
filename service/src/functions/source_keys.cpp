/*
 * Collects the two keys, first from the environment and then from a key file that fills only those
 * still empty. Problems with the file never stop the caller: they leave keys empty, mostly with a
 * message on stderr.
 */
#include "functions/source_keys.hpp"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <iostream>

namespace neugeut::service::functions {

namespace {

std::string trimmed(std::string text) {
    // Dropping \r lets a file with Windows line endings read the same.
    auto first = text.find_first_not_of(" \t\r");
    auto last = text.find_last_not_of(" \t\r");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

void from_environment(std::string& key, const char* name) {
    // A variable set to nothing counts as unset.
    if (const char* value = std::getenv(name); value && *value)
        key = trimmed(value);
}

} // namespace

SourceKeys load_source_keys(const Options& options) {
    SourceKeys keys;
    from_environment(keys.twelve_data, "NEUGEUT_TWELVE_DATA_KEY");
    from_environment(keys.finnhub, "NEUGEUT_FINNHUB_KEY");
    std::string path = options.key_file.empty() ? options.data_dir + "/api-keys" : options.key_file;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        // The file in the data directory is optional, so only a missing file that the options
        // named is reported.
        if (!options.key_file.empty())
            std::cerr << "neugeut-service: 키 파일이 없어요: " << path << '\n';
        return keys;
    }
    // Any group or other permission bit brings the warning, so 0640 does and 0600 does not; the
    // file is read either way.
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        std::cerr << "neugeut-service: 키 파일을 다른 사용자도 읽을 수 있어요 (chmod 600 " << path
                  << " 권장)\n";
    std::ifstream in(path);
    if (!in) {
        std::cerr << "neugeut-service: 키 파일을 읽지 못했어요: " << path << '\n';
        return keys;
    }
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        line = trimmed(line);
        if (line.empty() || line.front() == '#')
            continue;
        // Only the first '=' splits, so "finnhub=ab=c" gives the value "ab=c". A line without one
        // has an empty value and is reported below.
        auto equals = line.find('=');
        std::string name = equals == std::string::npos ? line : trimmed(line.substr(0, equals));
        std::string value = equals == std::string::npos ? std::string() : trimmed(line.substr(equals + 1));
        std::string* key = name == "twelve_data" ? &keys.twelve_data
                           : name == "finnhub"   ? &keys.finnhub
                                                 : nullptr;
        // Only the line number and the name are ever repeated, never the value.
        if (!key || value.empty()) {
            std::cerr << "neugeut-service: 키 파일 " << number
                      << "번째 줄을 읽지 못했어요 (twelve_data=… 또는 "
                      << "finnhub=…)\n";
            continue;
        }
        // The first value wins: the environment over the file, and an earlier line over a later
        // one.
        if (key->empty())
            *key = value;
    }
    return keys;
}

} // namespace neugeut::service::functions
