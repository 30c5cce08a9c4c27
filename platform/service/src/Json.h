#pragma once

// The service writes its replies with keys in insertion order, so that a
// reply reads the way the client's records list their fields.
#include <nlohmann/json.hpp>

namespace service
{
using Json = nlohmann::ordered_json;
}
