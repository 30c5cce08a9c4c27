#pragma once

#include <stdexcept>
#include <string>

namespace service
{

// The error codes of the JSON error body, a closed set; the numbers are the
// ones the API sends.
enum class ErrorCode
{
    invalidRequest = 1,
    notFound = 2,
    signInRefused = 3,
    notSignedIn = 7,
    accessDenied = 8,
    conflict = 12,
    tooLarge = 13,
    internalFailure = 18
};

inline int toNumber (ErrorCode code) noexcept { return static_cast<int> (code); }

// A refused request. Every handler throws one of these; the server turns it
// into a non-2xx reply with the JSON body {"status":"error","code":N,"message":...},
// because a failure without a JSON body would read as success to the client on
// the endpoints that allow empty replies.
class ApiError : public std::runtime_error
{
public:
    ApiError (int httpStatus, ErrorCode code, const std::string& message);

    int httpStatus() const noexcept { return status; }
    ErrorCode code() const noexcept { return errorCode; }

    static ApiError badRequest (const std::string& message);
    static ApiError notFound (const std::string& message);
    static ApiError signInRefused (const std::string& message);
    static ApiError notSignedIn();
    static ApiError accessDenied (const std::string& message);
    static ApiError conflict (const std::string& message);
    static ApiError tooLarge (const std::string& message);

private:
    int status;
    ErrorCode errorCode;
};

} // namespace service
