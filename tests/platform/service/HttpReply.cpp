#include "HttpReply.h"

namespace orvsvc::test
{

orvsvc::Json HttpReply::json() const { return orvsvc::Json::parse (body, nullptr, false); }

std::string HttpReply::header (const std::string& lowerName) const
{
    auto it = headers.find (lowerName);
    return it == headers.end() ? std::string() : it->second;
}

} // namespace orvsvc::test
