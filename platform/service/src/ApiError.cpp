#include "ApiError.h"

namespace service
{

ApiError::ApiError (int httpStatus, int code, const std::string& message)
    : std::runtime_error (message)
    , status (httpStatus)
    , errorCode (code)
{
}

ApiError ApiError::badRequest (const std::string& message) { return ApiError (400, 1, message); }
ApiError ApiError::notFound (const std::string& message) { return ApiError (404, 2, message); }
ApiError ApiError::signInRefused (const std::string& message) { return ApiError (401, 3, message); }
ApiError ApiError::notSignedIn() { return ApiError (401, 7, "unknown API key or client id"); }
ApiError ApiError::accessDenied (const std::string& message) { return ApiError (403, 8, message); }
ApiError ApiError::conflict (const std::string& message) { return ApiError (409, 12, message); }

} // namespace service
