/*
 * Builds the service's refusals, with each factory tying one HTTP status to one error code so that
 * callers supply at most the message.
 */
#include "ApiError.h"

namespace service
{

ApiError::ApiError (int httpStatus, ErrorCode code, const std::string& message)
    : std::runtime_error (message)
    , status (httpStatus)
    , errorCode (code)
{
}

ApiError ApiError::badRequest (const std::string& message) { return ApiError (400, ErrorCode::invalidRequest, message); }
ApiError ApiError::notFound (const std::string& message) { return ApiError (404, ErrorCode::notFound, message); }
ApiError ApiError::signInRefused (const std::string& message) { return ApiError (401, ErrorCode::signInRefused, message); }
// Shares status 401 with signInRefused, so clients must tell the two apart by the error code. The
// fixed message does not reveal which of the two values was wrong.
ApiError ApiError::notSignedIn() { return ApiError (401, ErrorCode::notSignedIn, "unknown API key or client id"); }
ApiError ApiError::accessDenied (const std::string& message) { return ApiError (403, ErrorCode::accessDenied, message); }
ApiError ApiError::conflict (const std::string& message) { return ApiError (409, ErrorCode::conflict, message); }
ApiError ApiError::tooLarge (const std::string& message) { return ApiError (413, ErrorCode::tooLarge, message); }

} // namespace service
