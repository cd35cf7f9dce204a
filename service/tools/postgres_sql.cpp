// Prints SQL for PostgreSQL made from the service's own definitions: `schema` (the tables, grants and
// policies) or `catalogue` (the bundled instruments). Used once to write a migration; later changes get
// a migration of their own, written against this output.

#include "db/postgres_schema.hpp"
#include "db/schema.hpp"
#include "functions/market/instrument_catalog.hpp"

#include <iostream>
#include <string>
#include <string_view>

using namespace neugeut::service;

namespace {

// The cast is needed for an empty list: PostgreSQL cannot work out the element type of a bare
// ARRAY[] and rejects it. Each item goes through quote_literal, so quotes inside a name cannot end
// the literal early.
std::string array_literal(const std::vector<std::string>& items) {
    std::string out = "ARRAY[";
    for (std::size_t i = 0; i < items.size(); ++i)
        out += (i ? ", " : "") + db::quote_literal(items[i]);
    return out + "]::text[]";
}

void print_catalogue() {
    std::cout << "INSERT INTO public.instruments (id, kind, symbol, name, name_ko, news_keywords, currency, "
                 "market, aliases) VALUES\n";
    const auto& catalogue = market::instrument_catalog();
    // The values must follow the column order of the INSERT above. A comma follows each row but
    // the last, where it would be a syntax error.
    for (std::size_t i = 0; i < catalogue.size(); ++i) {
        const auto& item = catalogue[i];
        std::cout << "  (" << item.id << ", " << db::quote_literal(item.kind) << ", "
                  << db::quote_literal(item.symbol) << ", " << db::quote_literal(item.name) << ", "
                  << db::quote_literal(item.name_ko) << ", " << array_literal(item.keywords) << ", "
                  << db::quote_literal(item.currency) << ", " << db::quote_literal(item.market) << ", "
                  << array_literal(item.aliases) << ')' << (i + 1 < catalogue.size() ? ",\n" : "\n");
    }
    // Running the statement again updates existing rows by id instead of failing on the duplicate
    // key.
    std::cout
        << "ON CONFLICT (id) DO UPDATE SET kind = excluded.kind, symbol = excluded.symbol, name = "
           "excluded.name, name_ko = excluded.name_ko, news_keywords = excluded.news_keywords, currency = "
           "excluded.currency, market = excluded.market, aliases = excluded.aliases;\n";
}

} // namespace

// SQL goes to standard output and messages to standard error, so redirected output holds SQL
// alone. The exit code is 1 when the schema cannot be produced and 2 for a missing or unknown
// argument.
int main(int argc, char** argv) {
    std::string_view what = argc > 1 ? argv[1] : "";
    if (what == "schema") {
        auto sql = db::postgres_schema_sql(db::Schema::instance());
        // The text is complete before anything is printed, so a failure leaves no partial schema
        // behind.
        if (!sql) {
            std::cerr << "neugeut-postgres-sql: " << sql.error().message << '\n';
            return 1;
        }
        std::cout << *sql;
        return 0;
    }
    if (what == "catalogue") {
        print_catalogue();
        return 0;
    }
    std::cerr << "usage: neugeut-postgres-sql schema|catalogue\n";
    return 2;
}
