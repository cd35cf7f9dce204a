/*
 * Parses the embedded JSON on first use and shares that one result afterwards.
 */
#include "seed/demo_content.hpp"

namespace neugeut::service::seed {

const nlohmann::json& demo_content() {
    static const nlohmann::json content = nlohmann::json::parse(demo_json());
    return content;
}

} // namespace neugeut::service::seed
