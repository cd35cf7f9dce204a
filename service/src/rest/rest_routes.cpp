// /rest/v1: tables and remote procedures, answered the way the hosted service's REST layer answers them.

#include "app.hpp"
#include "db/nul_text.hpp"
#include "db/schema.hpp"
#include "rpc/procedures.hpp"

#include <nlohmann/json.hpp>

#include <iostream>

namespace neugeut::service {

namespace {

using http::Exchange;
using http::Response;

// handle_table looks for this text anywhere in the Accept header, so parameters or other types
// around it do no harm, and rows_response sends it back as the content type.
constexpr std::string_view SINGLE_OBJECT = "application/vnd.pgrst.object+json";

// The defaults are what a request without the header gets: no rows sent back after a write, and no
// count.
struct Prefer {
    bool representation = false;
    bool count = false;
    rest::WriteOptions write;
};

// Reads a list such as "return=representation, count=exact". Unknown items are skipped rather than
// refused, so "return=minimal" simply leaves the default. If both resolutions are given, the later
// one counts.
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
        // The three kinds of count set one flag, so planned and estimated get the same number as
        // exact.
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
        // No row is as much an error here as several, because the client expects exactly one
        // object.
        if (rows.size() != 1)
            return fail_with(ErrorCode::NotSingular, "Cannot coerce the result to a single JSON object",
                             "The result contains " + std::to_string(rows.size()) + " rows");
        // The row is already JSON text, so it becomes the body as it stands, without the brackets
        // of an array.
        Response response = Response::empty(status);
        response.body = std::string(rows.front());
        response.header("Content-Type", std::string(SINGLE_OBJECT) + "; charset=utf-8");
        return response;
    }
    return Response::json(status, std::move(rows).take_array());
}

ApiResult<nlohmann::json> parse_body(const http::Request& request) {
    // Measured on the raw text, so a body that nests too deeply is refused before a tree is built
    // from it.
    if (http::json_nesting(request.body()) > http::MAX_JSON_NESTING)
        return fail_with(ErrorCode::InvalidBody, "Empty or invalid json",
                         "The body nests deeper than " + std::to_string(http::MAX_JSON_NESTING) + " levels");
    // The last argument turns exceptions off: bad or empty text gives a discarded value, which is
    // tested next.
    auto body = nlohmann::json::parse(request.body(), nullptr, false);
    if (body.is_discarded())
        return fail_with(ErrorCode::InvalidBody, "Empty or invalid json",
                         "The request body is not valid JSON");
    // Has to wait for the parse, since a NUL can be written as an escape that only turns into the
    // character when the string is decoded.
    if (db::json_has_nul(body))
        return db::nul_refused();
    return body;
}

bool is_read(const http::Request& request) {
    return request.method() == "GET" || request.method() == "HEAD";
}

// Runs on a database connection: a reader's for GET and HEAD, the writer's for the rest.
ApiResult<Response> handle_table(db::Database& db, rest::Executor& executor, const http::Request& request,
                                 const db::Table& table, const rest::Caller& caller) {
    // Parsed before any transaction begins, so a malformed query is refused without touching the
    // data, whatever the method.
    auto query = NEUGEUT_TRY(rest::parse_query(request.query));
    Prefer prefer = parse_prefer(request.header("prefer"));
    bool singular = request.header("accept").find(SINGLE_OBJECT) != std::string_view::npos;
    std::string_view method = request.method();

    if (is_read(request)) {
        auto rows = NEUGEUT_TRY(executor.read(table, query, caller));
        std::optional<std::int64_t> total;
        if (prefer.count)
            total = NEUGEUT_TRY(executor.count(table, query, caller));
        // The path is looked up first because the index operator would add an entry to the map.
        std::int64_t offset = query.paging.count("") ? query.paging[""].offset : 0;
        // The range must be built before the next line, which moves the rows away and with them
        // their number.
        std::string range = content_range(offset, rows.size(), total);
        auto response = NEUGEUT_TRY(rows_response(200, std::move(rows), singular));
        response.header("Content-Range", std::move(range));
        return response;
    }

    // Nothing starts until begin, which each branch calls only after its own checks on body or
    // permission. From there on, every early return, including those inside NEUGEUT_TRY, leaves
    // without reaching commit.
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
        // remove gets no caller, so the caller's rights have to be settled before it: here for the
        // table, and in find for the rows.
        NEUGEUT_TRY(executor.check_write(table, caller, table.permissions.remove));
        NEUGEUT_TRY(transaction.begin());
        // The ids are fixed once and then used for both the answer and the removal, so the rows
        // shown are the rows removed. Rendering has to come first, because afterwards there is
        // nothing left to read.
        written = NEUGEUT_TRY(executor.find(table, query, caller));
        if (prefer.representation)
            rows = NEUGEUT_TRY(executor.render(table, query, written, caller));
        NEUGEUT_TRY(executor.remove(table, written));
    } else {
        return fail_with(ErrorCode::MethodNotAllowed, "허용되지 않은 요청 방식이에요", std::string(method));
    }
    // Inserted and updated rows are rendered after the write, by the ids it gave back and inside
    // the same transaction, so the answer shows them as stored.
    if (prefer.representation && method != "DELETE")
        rows = NEUGEUT_TRY(executor.render(table, query, written, caller));
    // A singular write that touched other than one row is undone, as the hosted service does.
    if (singular && written.size() != 1)
        return fail_with(ErrorCode::NotSingular, "Cannot coerce the result to a single JSON object",
                         "The result contains " + std::to_string(written.size()) + " rows");
    // The response is built after the commit, so a failed commit is reported as an error and not
    // as a success.
    NEUGEUT_TRY(transaction.commit());
    // Without return=representation there is no body: POST answers 201, while PATCH and DELETE
    // answer 204. With it, this response is replaced by the rows, with 201 for POST and 200 for
    // the others.
    Response response = Response::empty(prefer.representation ? status : (status == 201 ? 201 : 204));
    if (prefer.representation)
        response = NEUGEUT_TRY(rows_response(status, std::move(rows), singular));
    if (prefer.count)
        response.header("Content-Range",
                        content_range(0, written.size(), static_cast<std::int64_t>(written.size())));
    return response;
}

// A checked call on its way to the database job. The procedure points into the table of
// rpc::procedures(), while the arguments are owned, so the call can be moved into a job that runs
// later.
struct RpcCall {
    const rpc::Procedure* procedure;
    nlohmann::json args;
};

// Finds the procedure and reads its arguments, before any database work.
ApiResult<RpcCall> read_rpc(const http::Request& request, const std::string& name) {
    const auto& procedures = rpc::procedures();
    // The result is judged only further down, because the not-found message lists the argument
    // names and these have to be read first.
    auto found = procedures.find(name);
    nlohmann::json args = nlohmann::json::object();
    if (request.method() == "POST") {
        // A POST with an empty body is a call without arguments, not a bad body.
        if (!request.body().empty()) {
            args = NEUGEUT_TRY(parse_body(request));
            if (!args.is_object())
                return fail_with(ErrorCode::InvalidBody, "Empty or invalid json",
                                 "Expected an object of arguments");
        }
    } else if (is_read(request)) {
        // Arguments from the query string stay strings: id=5 arrives as the text "5", where a POST
        // body could carry the number. If a key is repeated, the last value stays.
        for (const auto& [key, value] : request.query)
            args[key] = value;
    } else {
        return fail_with(ErrorCode::MethodNotAllowed, "허용되지 않은 요청 방식이에요",
                         std::string(request.method()));
    }
    std::string signature;
    for (const auto& item : args.items())
        signature += (signature.empty() ? "" : ", ") + item.key();
    auto not_found = [&] {
        return fail_with(ErrorCode::UnknownFunction, "Could not find the function public." + name + "(" +
                                                         signature + ") in the schema cache");
    };
    // Tests for an unknown name first, since found may not be dereferenced otherwise. More
    // arguments than parameters can't match either.
    if (found == procedures.end() || args.size() > found->second.params.size())
        return not_found();
    // Each given name must be a parameter. A parameter that was not given isn't refused here, so
    // dealing with it is left to the procedure.
    for (const auto& item : args.items())
        if (std::find(found->second.params.begin(), found->second.params.end(), item.key()) ==
            found->second.params.end())
            return not_found();
    // GET and HEAD are safe by their meaning (a browser prefetches them, a proxy repeats them), so they
    // run only what changes nothing, as a read-only transaction would refuse the rest.
    if (is_read(request) && !found->second.read_only)
        return fail_with(ErrorCode::ReadOnlyTransaction,
                         "cannot execute " + name + " in a read-only transaction", {},
                         "It changes data: call it with POST");
    return RpcCall{&found->second, std::move(args)};
}

// Runs a call that read_rpc has checked. A read-only procedure runs without a transaction of its
// own; the others are committed only when they succeed, so a failed one returns before commit and
// its error becomes the answer.
ApiResult<Response> run_rpc(db::Database& db, rest::Executor& executor, const RpcCall& call,
                            const rest::Caller& caller) {
    rpc::Call arguments{executor, caller, call.args};
    if (call.procedure->read_only)
        return Response::json(200, NEUGEUT_TRY(call.procedure->run(arguments)).dump());
    db::Transaction transaction(db);
    NEUGEUT_TRY(transaction.begin());
    auto answer = NEUGEUT_TRY(call.procedure->run(arguments));
    NEUGEUT_TRY(transaction.commit());
    return Response::json(200, answer.dump());
}

// Ends an exchange with either outcome. Each path through the handlers below calls it once and
// does nothing with the exchange afterwards. Only internal errors go to the log; other errors are
// told to the client alone.
void respond(const std::shared_ptr<Exchange>& exchange, ApiResult<Response> result) {
    if (result) {
        exchange->respond(std::move(*result));
        return;
    }
    if (result.error().code == ErrorCode::Internal)
        std::cerr << "neugeut-service: " << exchange->request().method() << ' ' << exchange->request().path
                  << " failed: " << result.error().describe() << '\n';
    exchange->respond(Response::error(result.error()));
}

} // namespace

// Registers procedures and tables under two prefixes, of which the shorter also covers the longer.
// A path like "rpc/name" that reached the table handler would fail is_identifier and be answered
// as an unknown table. The handlers and their jobs hold context by reference, so it must outlive
// them.
void add_rest_routes(Context& context) {
    // The caller and the request's shape are checked on the io thread; only work that needs the data
    // file goes to the database.
    context.router.add_prefix("*", "/rest/v1/rpc/", [&context](const std::shared_ptr<Exchange>& exchange) {
        const http::Request& request = exchange->request();
        std::string name = request.path.substr(std::string_view("/rest/v1/rpc/").size());
        auto caller = context.caller_of(request);
        if (!caller)
            return respond(exchange, Unexpected<ApiError>{caller.error()});
        auto call = read_rpc(request, name);
        if (!call)
            return respond(exchange, Unexpected<ApiError>{call.error()});
        // Kept apart because call is moved into the job, and the choice of connection comes after
        // that.
        bool read_only = call->procedure->read_only;
        // The job may run after this handler has returned, so it owns its caller and call, and its
        // share of the exchange keeps the request alive until the answer is sent.
        auto work = [&context, exchange, caller = *caller, call = std::move(*call)](db::Database& db) {
            rest::Executor executor(db, context.clock);
            // The procedures check the caller's ownership themselves (on PostgreSQL they are the database's
            // own, run with their owner's rights), so the transaction names the caller without taking on
            // the caller's role.
            db::Actor actor{db::Actor::Role::Service, caller.user_id, caller.session_id};
            respond(exchange, db::for_caller(db, actor, [&] { return run_rpc(db, executor, call, caller); }));
        };
        // The procedure decides here, not the method: a POST to a read-only procedure goes to a
        // reader too.
        if (read_only)
            context.database.read(std::move(work));
        else
            context.database.write(std::move(work));
    });
    context.router.add_prefix("*", "/rest/v1/", [&context](const std::shared_ptr<Exchange>& exchange) {
        const http::Request& request = exchange->request();
        std::string name = request.path.substr(std::string_view("/rest/v1/").size());
        // Names with a slash or other odd characters, and the empty name, are turned away before
        // the schema is asked; they get the same answer as a table that doesn't exist.
        const db::Table* table = rest::is_identifier(name) ? db::Schema::instance().table(name) : nullptr;
        if (!table)
            return respond(exchange, fail_with(ErrorCode::UnknownTable, "Could not find the table 'public." +
                                                                            name + "' in the schema cache"));
        auto caller = context.caller_of(request);
        if (!caller)
            return respond(exchange, Unexpected<ApiError>{caller.error()});
        auto work = [&context, exchange, table, caller = *caller](db::Database& db) {
            rest::Executor executor(db, context.clock);
            // In contrast to the procedures, table requests run under the actor the caller itself
            // provides, not the service role.
            respond(exchange, db::for_caller(db, caller.actor(), [&] {
                        return handle_table(db, executor, exchange->request(), *table, caller);
                    }));
        };
        // The method decides for tables, by the same test that handle_table uses to pick its read
        // branch, so writes don't end up on a reader's connection.
        if (is_read(request))
            context.database.read(std::move(work));
        else
            context.database.write(std::move(work));
    });
}

} // namespace neugeut::service
