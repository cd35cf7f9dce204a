/*
 * Turns an error code into what a client receives. One switch fixes the HTTP status, the wire code
 * and the body shape for a code, and the body builder looks the code up there before laying out
 * the error's texts in that shape. A separate path joins the same error's texts into one line for
 * the log, including the cause, which the body leaves out. The functions share no state, so they
 * can be called in any order.
 */
#include "errors.hpp"

#include <nlohmann/json.hpp>

namespace neugeut::service {

// The returned wire_code points at a string literal, so it stays valid after the ErrorInfo is
// gone.
ErrorInfo info_of(ErrorCode code) {
    using enum ErrorCode;
    // There is no default branch, so a compiler that checks enum switches can point out a newly
    // added code that has no row here.
    switch (code) {
    // Gateway rows leave the wire code empty because error_body writes no code field for that
    // shape.
    case MissingApiKey:
        return {401, "", ErrorShape::Gateway};
    case InvalidApiKey:
        return {401, "", ErrorShape::Gateway};
    case PayloadTooLarge:
        return {413, "PGRST413", ErrorShape::Rest};
    case NotFound:
        return {404, "PGRST125", ErrorShape::Rest};
    case DatabaseBusy:
        return {503, "55P03", ErrorShape::Rest};
    case DatabaseUnavailable:
        return {503, "08006", ErrorShape::Rest};
    case TransactionConflict:
        return {503, "40001", ErrorShape::Rest};
    case MethodNotAllowed:
        return {405, "PGRST117", ErrorShape::Rest};
    case Internal:
        return {500, "XX000", ErrorShape::Rest};
    case QueryParse:
        return {400, "PGRST100", ErrorShape::Rest};
    case InvalidBody:
        return {400, "PGRST102", ErrorShape::Rest};
    case UnknownTable:
        return {404, "PGRST205", ErrorShape::Rest};
    case UnknownColumn:
        return {400, "42703", ErrorShape::Rest};
    case UnknownWriteColumn:
        return {400, "PGRST204", ErrorShape::Rest};
    case UnknownRelation:
        return {400, "PGRST200", ErrorShape::Rest};
    case NotSingular:
        return {406, "PGRST116", ErrorShape::Rest};
    case InvalidValue:
        return {400, "22P02", ErrorShape::Rest};
    // U+0000 in text, which PostgreSQL's text cannot hold.
    case UnsupportedUnicodeEscape:
        return {400, "22P05", ErrorShape::Rest};
    case NotNull:
        return {400, "23502", ErrorShape::Rest};
    case CheckViolation:
        return {400, "23514", ErrorShape::Rest};
    case UniqueViolation:
        return {409, "23505", ErrorShape::Rest};
    case ForeignKeyViolation:
        return {409, "23503", ErrorShape::Rest};
    // Both row security codes send 42501; only the status tells them apart, 401 here and 403 for
    // RowSecurity.
    case RowSecurityAnon:
        return {401, "42501", ErrorShape::Rest};
    case RowSecurity:
        return {403, "42501", ErrorShape::Rest};
    case JwtInvalid:
        return {401, "PGRST301", ErrorShape::Rest};
    case JwtExpired:
        return {401, "PGRST303", ErrorShape::Rest};
    case UnknownFunction:
        return {404, "PGRST202", ErrorShape::Rest};
    case NoConflictTarget:
        return {400, "42P10", ErrorShape::Rest};
    case UndefinedOperator:
        return {404, "42883", ErrorShape::Rest};
    case Raised:
        return {400, "P0001", ErrorShape::Rest};
    case RaisedNotFound:
        return {404, "P0002", ErrorShape::Rest};
    // The client asked for more than one answer may hold; it can ask for less.
    case AnswerTooLarge:
        return {400, "54000", ErrorShape::Rest};
    case ReadOnlyTransaction:
        return {405, "25006", ErrorShape::Rest};
    case InvalidCredentials:
        return {400, "invalid_credentials", ErrorShape::Auth};
    case UserAlreadyExists:
        return {422, "user_already_exists", ErrorShape::Auth};
    case WeakPassword:
        return {422, "weak_password", ErrorShape::Auth};
    case ValidationFailed:
        return {400, "validation_failed", ErrorShape::Auth};
    case OverRequestRateLimit:
        return {429, "over_request_rate_limit", ErrorShape::Auth};
    case RefreshTokenNotFound:
        return {400, "refresh_token_not_found", ErrorShape::Auth};
    case RefreshTokenAlreadyUsed:
        return {400, "refresh_token_already_used", ErrorShape::Auth};
    case SessionNotFound:
        return {403, "session_not_found", ErrorShape::Auth};
    // Differs from JwtInvalid in status as well as shape: 403 with an Auth body here, 401 with a
    // Rest body there.
    case BadJwt:
        return {403, "bad_jwt", ErrorShape::Auth};
    case NoAuthorization:
        return {401, "no_authorization", ErrorShape::Auth};
    case UserNotFound:
        return {403, "user_not_found", ErrorShape::Auth};
    case BadJson:
        return {400, "bad_json", ErrorShape::Auth};
    case OAuthAuthorizationNotFound:
        return {404, "oauth_authorization_not_found", ErrorShape::Auth};
    case OAuthClientNotFound:
        return {400, "oauth_client_not_found", ErrorShape::Auth};
    case FunctionNotFound:
        return {404, "function_not_found", ErrorShape::Function};
    case FunctionUnauthorized:
        return {401, "unauthorized", ErrorShape::Function};
    case FunctionBadRequest:
        return {400, "bad_request", ErrorShape::Function};
    case FunctionRecordNotFound:
        return {404, "not_found", ErrorShape::Function};
    case FunctionMethodNotAllowed:
        return {405, "method_not_allowed", ErrorShape::Function};
    case FunctionFailed:
        return {500, "internal", ErrorShape::Function};
    case FunctionBusy:
        return {503, "unavailable", ErrorShape::Function};
    }
    // Reached only by a value that matches no case, such as an integer cast to ErrorCode; it gets
    // the same answer as Internal.
    return {500, "XX000", ErrorShape::Rest};
}

// Empty parts are skipped: message "m", details "d", no hint and cause "c" give "m (d) (c)".
std::string ApiError::describe() const {
    std::string text = message;
    // Loops over pointers, so the strings are not copied just to be tested and appended.
    for (const std::string* part : {&details, &hint, &cause})
        if (!part->empty())
            text += " (" + *part + ")";
    return text;
}

// The status and retry_after are not in the body, so the caller has to put them on the response
// itself.
std::string error_body(const ApiError& error) {
    ErrorInfo info = info_of(error.code);
    nlohmann::json body;
    // A default-constructed json is null, so an empty text keeps its key in the body with the
    // value null instead of an empty string.
    auto or_null = [](const std::string& text) {
        return text.empty() ? nlohmann::json() : nlohmann::json(text);
    };
    switch (info.shape) {
    case ErrorShape::Gateway:
        // Details are dropped in this shape, even when set.
        body = {{"message", error.message}, {"hint", or_null(error.hint)}};
        break;
    case ErrorShape::Rest:
        body = {{"code", info.wire_code},
                {"message", error.message},
                {"details", or_null(error.details)},
                {"hint", or_null(error.hint)}};
        break;
    case ErrorShape::Auth:
        // Both the versioned field (code) and the legacy one (error_code) so every client version reads it.
        body = {{"code", info.wire_code},
                {"error_code", info.wire_code},
                {"message", error.message},
                {"msg", error.message}};
        // Has to follow the assignment above, which would replace the whole body and lose this
        // key.
        if (error.code == ErrorCode::WeakPassword)
            body["weak_password"] = {{"reasons", {"length"}}};
        break;
    case ErrorShape::Function:
        body = {{"code", info.wire_code}, {"error", error.message}, {"message", error.message}};
        break;
    }
    // Indent -1 keeps the body on one line and false leaves non-ASCII text as UTF-8. With replace,
    // invalid UTF-8 in a message becomes U+FFFD; the default handler would throw while the error
    // is being reported.
    return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace neugeut::service
