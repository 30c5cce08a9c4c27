/*
 * Reads a stored reply: malformed JSON yields a discarded value instead of an exception, an absent
 * header an empty string.
 */
#include "HttpReply.h"

namespace service::test
{

service::Json HttpReply::json() const { return service::Json::parse (body, nullptr, false); }

std::string HttpReply::header (const std::string& lowerName) const
{
    auto it = headers.find (lowerName);
    return it == headers.end() ? std::string() : it->second;
}

} // namespace service::test
