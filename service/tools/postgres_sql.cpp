// Prints SQL for PostgreSQL made from the service's own definitions: `schema` (the tables, grants and
// policies) or `catalogue` (the bundled instruments). Used once to write a migration; later changes get
// a migration of their own, written against this output.

#include "db/postgres_schema.hpp"
#include "rpc/instrument_catalog.hpp"

#include <iostream>
#include <string>
#include <string_view>

using namespace neugeut::service;

namespace {

std::string literal(std::string_view text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'')
            out += '\'';
        out += c;
    }
    return out + "'";
}

std::string array_literal(const std::vector<std::string>& items) {
    std::string out = "ARRAY[";
    for (std::size_t i = 0; i < items.size(); ++i)
        out += (i ? ", " : "") + literal(items[i]);
    return out + "]::text[]";
}

void print_catalogue() {
    std::cout << "INSERT INTO public.instruments (id, kind, symbol, name, name_ko, news_keywords, currency, "
                 "market, aliases) VALUES\n";
    const auto& catalogue = rpc::instrument_catalog();
    for (std::size_t i = 0; i < catalogue.size(); ++i) {
        const auto& item = catalogue[i];
        std::cout << "  (" << item.id << ", " << literal(item.kind) << ", " << literal(item.symbol) << ", "
                  << literal(item.name) << ", " << literal(item.name_ko) << ", "
                  << array_literal(item.keywords) << ", " << literal(item.currency) << ", "
                  << literal(item.market) << ", " << array_literal(item.aliases) << ')'
                  << (i + 1 < catalogue.size() ? ",\n" : "\n");
    }
    std::cout
        << "ON CONFLICT (id) DO UPDATE SET kind = excluded.kind, symbol = excluded.symbol, name = "
           "excluded.name, name_ko = excluded.name_ko, news_keywords = excluded.news_keywords, currency = "
           "excluded.currency, market = excluded.market, aliases = excluded.aliases;\n";
}

} // namespace

int main(int argc, char** argv) {
    std::string_view what = argc > 1 ? argv[1] : "";
    if (what == "schema") {
        std::cout << db::postgres_schema_sql(db::Schema::instance());
        return 0;
    }
    if (what == "catalogue") {
        print_catalogue();
        return 0;
    }
    std::cerr << "usage: neugeut-postgres-sql schema|catalogue\n";
    return 2;
}
