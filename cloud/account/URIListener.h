#pragma once

#include <string>

// Receives the URIs of one registered scheme (sign-in callbacks).
class URIListener
{
public:
    virtual ~URIListener() = default;
    virtual void uriReceived (std::string scheme, std::string uri) = 0;
};
