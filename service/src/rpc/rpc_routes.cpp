#include "rpc/rpc_routes.hpp"

#include "rest/answers.hpp"
#include "rpc/procedures.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace neugeut::service {

namespace {

struct RpcCall {
    const rpc::Procedure* procedure;
    nlohmann::json args;
};

// Finds the procedure and reads its arguments, before any database work.
ApiResult<RpcCall> read_rpc(const http::Request& request, const std::string& name) {
    const auto& procedures = rpc::procedures();
    auto found = procedures.find(name);
    nlohmann::json args = nlohmann::json::object();
    if (request.method() == "POST") {
        if (!request.body().empty()) {
            args = NEUGEUT_TRY(rest::parse_body(request));
            if (!args.is_object())
                return fail_with(ErrorCode::InvalidBody, "Empty or invalid json",
                                 "Expected an object of arguments");
        }
    } else if (rest::is_read(request)) {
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
    if (found == procedures.end() || args.size() > found->second.params.size())
        return not_found();
    for (const auto& item : args.items())
        if (std::find(found->second.params.begin(), found->second.params.end(), item.key()) ==
            found->second.params.end())
            return not_found();
    // GET and HEAD are safe by their meaning (a browser prefetches them, a proxy repeats them), so they
    // run only what changes nothing, as a read-only transaction would refuse the rest.
    if (rest::is_read(request) && !found->second.read_only)
        return fail_with(ErrorCode::ReadOnlyTransaction,
                         "cannot execute " + name + " in a read-only transaction", {},
                         "It changes data: call it with POST");
    return RpcCall{&found->second, std::move(args)};
}

ApiResult<http::Response> run_rpc(db::Database& db, rest::Executor& executor, const RpcCall& call,
                                  const rest::Caller& caller) {
    rpc::Call arguments{executor, caller, call.args};
    if (call.procedure->read_only)
        return http::Response::json(200, NEUGEUT_TRY(call.procedure->run(arguments)).dump());
    db::Transaction transaction(db);
    NEUGEUT_TRY(transaction.begin());
    auto answer = NEUGEUT_TRY(call.procedure->run(arguments));
    NEUGEUT_TRY(transaction.commit());
    return http::Response::json(200, answer.dump());
}

} // namespace

void add_rpc_routes(Context& context) {
    // The caller and the request's shape are checked on the io thread; only work that needs the data
    // file goes to the database.
    context.router.add_prefix(
        "*", "/rest/v1/rpc/", [&context](const std::shared_ptr<http::Exchange>& exchange) {
            const http::Request& request = exchange->request();
            std::string name = request.path.substr(std::string_view("/rest/v1/rpc/").size());
            auto caller = context.caller_of(request);
            if (!caller)
                return rest::respond(exchange, Unexpected<ApiError>{caller.error()});
            auto call = read_rpc(request, name);
            if (!call)
                return rest::respond(exchange, Unexpected<ApiError>{call.error()});
            bool read_only = call->procedure->read_only;
            auto work = [&context, exchange, caller = *caller, call = std::move(*call)](db::Database& db) {
                rest::Executor executor(db, context.clock);
                // The procedures check the caller's ownership themselves (on PostgreSQL they are the
                // database's own, run with their owner's rights), so the transaction names the caller without
                // taking on the caller's role.
                db::Actor actor{db::Actor::Role::Service, caller.user_id, caller.session_id};
                rest::respond(exchange,
                              db::for_caller(db, actor, [&] { return run_rpc(db, executor, call, caller); }));
            };
            if (read_only)
                context.database.read(std::move(work));
            else
                context.database.write(std::move(work));
        });
}

} // namespace neugeut::service
