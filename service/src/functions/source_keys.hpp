#pragma once

// The keys of the outside sources that need one. They belong to the machine that runs the service: an
// environment variable (NEUGEUT_TWELVE_DATA_KEY, NEUGEUT_FINNHUB_KEY) or a key file (--source-key-file, else
// api-keys in the data directory) with lines "twelve_data=KEY" and "finnhub=KEY". A key is never
// printed, logged or answered; only whether one is there shows, as the `no_key` reason.

#include "options.hpp"

#include <string>

namespace neugeut::service::functions {

struct SourceKeys {
    std::string twelve_data;
    std::string finnhub;
};

// Reads the environment, then the key file for what the environment left empty. A missing key file is
// no error; an unreadable or malformed one is reported on the error output (without its contents).
SourceKeys load_source_keys(const Options& options);

} // namespace neugeut::service::functions
