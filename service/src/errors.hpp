#pragma once

// The service's one canonical set of failures. Every error a handler can produce is one of these codes;
// one table maps each code to its HTTP status and to the JSON shape the hosted-service client expects
// (REST errors, auth errors, gateway errors, server-function errors).

#include <neugeut/result.hpp>

#include <string>

namespace neugeut::service {

enum class ErrorCode {
    // Gateway
    MissingApiKey,
    InvalidApiKey,
    PayloadTooLarge,
    NotFound,
    MethodNotAllowed,
    Internal,
    // REST
    QueryParse,
    InvalidBody,
    UnknownTable,
    UnknownColumn,
    UnknownWriteColumn,
    UnknownRelation,
    NotSingular,
    InvalidValue,
    NotNull,
    CheckViolation,
    UniqueViolation,
    ForeignKeyViolation,
    RowSecurityAnon,
    RowSecurity,
    JwtInvalid,
    JwtExpired,
    UnknownFunction,
    NoConflictTarget,
    UndefinedOperator,
    Raised,
    RaisedNotFound,
    // Auth
    InvalidCredentials,
    UserAlreadyExists,
    WeakPassword,
    ValidationFailed,
    OverRequestRateLimit,
    RefreshTokenNotFound,
    RefreshTokenAlreadyUsed,
    SessionNotFound,
    BadJwt,
    NoAuthorization,
    UserNotFound,
    BadJson,
    OAuthAuthorizationNotFound,
    OAuthClientNotFound,
    // Server functions
    FunctionNotFound,
    FunctionUnauthorized,
    FunctionBadRequest,
    FunctionRecordNotFound,
    FunctionMethodNotAllowed,
    FunctionFailed,
};

struct ApiError {
    ErrorCode code;
    std::string message;
    std::string details; // REST only; empty means null
    std::string hint;    // REST only; empty means null

    static ApiError make(ErrorCode code, std::string message, std::string details = {},
                         std::string hint = {}) {
        return ApiError{code, std::move(message), std::move(details), std::move(hint)};
    }
};

template <typename T> using ApiResult = Result<T, ApiError>;

inline Unexpected<ApiError> fail_with(ErrorCode code, std::string message, std::string details = {},
                                      std::string hint = {}) {
    return Unexpected<ApiError>{
        ApiError::make(code, std::move(message), std::move(details), std::move(hint))};
}

enum class ErrorShape { Gateway, Rest, Auth, Function };

struct ErrorInfo {
    int status;
    const char* wire_code; // PostgREST or auth code; empty for gateway errors
    ErrorShape shape;
};

ErrorInfo info_of(ErrorCode code);

// The JSON body for an error, in the shape its code calls for.
std::string error_body(const ApiError& error);

} // namespace neugeut::service
