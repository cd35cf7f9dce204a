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
    // The data file is locked by another writer longer than a request may wait: worth retrying.
    DatabaseBusy,
    // The database server cannot be reached (restarting, or the connection dropped): worth retrying.
    DatabaseUnavailable,
    // A write met another one made at the same time (PostgreSQL's serializable transactions); the work
    // is run again, and only when that keeps happening does the client get it, as worth retrying.
    TransactionConflict,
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
    UnsupportedUnicodeEscape,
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
    AnswerTooLarge,
    ReadOnlyTransaction,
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
    FunctionBusy,
};

struct ApiError {
    ErrorCode code;
    std::string message;
    std::string details; // REST only; empty means null
    std::string hint;    // REST only; empty means null
    // What went wrong underneath (the database's own text): for the service's log, never for a client.
    std::string cause;
    // Seconds a client should wait before trying again; 0: no Retry-After header.
    int retry_after = 0;

    static ApiError make(ErrorCode code, std::string message, std::string details = {},
                         std::string hint = {}) {
        return ApiError{code, std::move(message), std::move(details), std::move(hint), {}, 0};
    }
    // Everything known about the failure, for one line of the service's log.
    std::string describe() const;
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
