#pragma once

#include <string>

namespace service
{

// Draws a small artwork picture for a name: a two-colour gradient with a
// diagonal band, colours derived from the name, encoded as PNG.
class PngGenerator
{
public:
    static std::string artwork (const std::string& name, int size);
};

} // namespace service
