#pragma once

#include <stdexcept>
#include <string>

namespace service
{

// A refused request. Every handler throws one of these; the server turns it
// into a non-2xx reply with the JSON body {"status":"error","code":N,"message":...},
// because a failure without a JSON body would read as success to the client on
// the endpoints that allow empty replies.
//
// Codes: 1 invalid request, 2 not found, 3 sign-in refused, 7 not signed in,
// 8 access denied, 12 conflict, 13 request too large, 18 internal failure.
class ApiError : public std::runtime_error
{
public:
    ApiError (int httpStatus, int code, const std::string& message);

    int httpStatus() const noexcept { return status; }
    int code() const noexcept { return errorCode; }

    static ApiError badRequest (const std::string& message);
    static ApiError notFound (const std::string& message);
    static ApiError signInRefused (const std::string& message);
    static ApiError notSignedIn();
    static ApiError accessDenied (const std::string& message);
    static ApiError conflict (const std::string& message);

private:
    int status;
    int errorCode;
};

} // namespace service
