#include "rest/rest_routes.hpp"

#include "db/schema.hpp"
#include "rest/answers.hpp"
#include "rest/executor.hpp"

#include <nlohmann/json.hpp>

namespace neugeut::service {

namespace {

using http::Exchange;
using http::Response;
using rest::is_read;
using rest::parse_body;
using rest::respond;

constexpr std::string_view SINGLE_OBJECT = "application/vnd.pgrst.object+json";

struct Prefer {
    bool representation = false;
    bool count = false;
    rest::WriteOptions write;
};

Prefer parse_prefer(std::string_view header) {
    Prefer prefer;
    std::size_t at = 0;
    while (at <= header.size()) {
        auto comma = header.find(',', at);
        std::string_view item =
            header.substr(at, comma == std::string_view::npos ? header.size() - at : comma - at);
        while (!item.empty() && item.front() == ' ')
            item.remove_prefix(1);
        while (!item.empty() && item.back() == ' ')
            item.remove_suffix(1);
        if (item == "return=representation")
            prefer.representation = true;
        else if (item == "count=exact" || item == "count=planned" || item == "count=estimated")
            prefer.count = true;
        else if (item == "resolution=merge-duplicates")
            prefer.write.resolution = rest::Resolution::MergeDuplicates;
        else if (item == "resolution=ignore-duplicates")
            prefer.write.resolution = rest::Resolution::IgnoreDuplicates;
        else if (item == "missing=default")
            prefer.write.missing_default = true;
        if (comma == std::string_view::npos)
            break;
        at = comma + 1;
    }
    return prefer;
}

std::string content_range(std::int64_t offset, std::size_t rows, std::optional<std::int64_t> total) {
    std::string range = rows == 0 ? "*" : std::to_string(offset) + "-" + std::to_string(offset + rows - 1);
    return range + "/" + (total ? std::to_string(*total) : "*");
}

// The answer for rows read or written: an array, or the one object a singular request asked for.
ApiResult<Response> rows_response(int status, rest::RowSet rows, bool singular) {
    if (singular) {
        if (rows.size() != 1)
            return fail_with(ErrorCode::NotSingular, "Cannot coerce the result to a single JSON object",
                             "The result contains " + std::to_string(rows.size()) + " rows");
        Response response = Response::empty(status);
        response.body = std::string(rows.front());
        response.header("Content-Type", std::string(SINGLE_OBJECT) + "; charset=utf-8");
        return response;
    }
    return Response::json(status, std::move(rows).take_array());
}

// Runs on a database connection: a reader's for GET and HEAD, the writer's for the rest.
ApiResult<Response> handle_table(db::Database& db, rest::Executor& executor, const http::Request& request,
                                 const db::Table& table, const rest::Caller& caller) {
    auto query = NEUGEUT_TRY(rest::parse_query(request.query));
    Prefer prefer = parse_prefer(request.header("prefer"));
    bool singular = request.header("accept").find(SINGLE_OBJECT) != std::string_view::npos;
    std::string_view method = request.method();

    if (is_read(request)) {
        auto rows = NEUGEUT_TRY(executor.read(table, query, caller));
        std::optional<std::int64_t> total;
        if (prefer.count)
            total = NEUGEUT_TRY(executor.count(table, query, caller));
        std::int64_t offset = query.paging.count("") ? query.paging[""].offset : 0;
        std::string range = content_range(offset, rows.size(), total);
        auto response = NEUGEUT_TRY(rows_response(200, std::move(rows), singular));
        response.header("Content-Range", std::move(range));
        return response;
    }

    db::Transaction transaction(db);
    rest::RowSet rows;
    rest::RowIds written;
    int status = 200;
    if (method == "POST") {
        auto body = NEUGEUT_TRY(parse_body(request));
        NEUGEUT_TRY(transaction.begin());
        written = NEUGEUT_TRY(executor.insert(table, body, query, prefer.write, caller));
        status = 201;
    } else if (method == "PATCH") {
        auto body = NEUGEUT_TRY(parse_body(request));
        NEUGEUT_TRY(transaction.begin());
        written = NEUGEUT_TRY(executor.update(table, body, query, caller));
    } else if (method == "DELETE") {
        NEUGEUT_TRY(executor.check_write(table, caller, table.permissions.remove));
        NEUGEUT_TRY(transaction.begin());
        written = NEUGEUT_TRY(executor.find(table, query, caller));
        if (prefer.representation)
            rows = NEUGEUT_TRY(executor.render(table, query, written, caller));
        NEUGEUT_TRY(executor.remove(table, written));
    } else {
        return fail_with(ErrorCode::MethodNotAllowed, "허용되지 않은 요청 방식이에요", std::string(method));
    }
    if (prefer.representation && method != "DELETE")
        rows = NEUGEUT_TRY(executor.render(table, query, written, caller));
    // A singular write that touched other than one row is undone, as the hosted service does.
    if (singular && written.size() != 1)
        return fail_with(ErrorCode::NotSingular, "Cannot coerce the result to a single JSON object",
                         "The result contains " + std::to_string(written.size()) + " rows");
    NEUGEUT_TRY(transaction.commit());
    Response response = Response::empty(prefer.representation ? status : (status == 201 ? 201 : 204));
    if (prefer.representation)
        response = NEUGEUT_TRY(rows_response(status, std::move(rows), singular));
    if (prefer.count)
        response.header("Content-Range",
                        content_range(0, written.size(), static_cast<std::int64_t>(written.size())));
    return response;
}

} // namespace

void add_rest_routes(Context& context) {
    // The caller and the request's shape are checked on the io thread; only work that needs the data
    // file goes to the database.
    context.router.add_prefix("*", "/rest/v1/", [&context](const std::shared_ptr<Exchange>& exchange) {
        const http::Request& request = exchange->request();
        std::string name = request.path.substr(std::string_view("/rest/v1/").size());
        const db::Table* table = rest::is_identifier(name) ? db::Schema::instance().table(name) : nullptr;
        if (!table)
            return respond(exchange, fail_with(ErrorCode::UnknownTable, "Could not find the table 'public." +
                                                                            name + "' in the schema cache"));
        auto caller = context.caller_of(request);
        if (!caller)
            return respond(exchange, Unexpected<ApiError>{caller.error()});
        auto work = [&context, exchange, table, caller = *caller](db::Database& db) {
            rest::Executor executor(db, context.clock);
            respond(exchange, db::for_caller(db, caller.actor(), [&] {
                        return handle_table(db, executor, exchange->request(), *table, caller);
                    }));
        };
        if (is_read(request))
            context.database.read(std::move(work));
        else
            context.database.write(std::move(work));
    });
}

} // namespace neugeut::service
