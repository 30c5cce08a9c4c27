#pragma once

#include "Json.h"

#include <map>
#include <string>

namespace service::test
{

// What a request brought back: status, body and headers.
struct HttpReply
{
    long status = 0;
    std::string body;
    std::map<std::string, std::string> headers; // names in lower case
    std::string error; // transport failure, empty on success

    service::Json json() const;
    std::string header (const std::string& lowerName) const;
};

} // namespace service::test
