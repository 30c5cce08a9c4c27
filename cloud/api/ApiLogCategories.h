#pragma once

#include "cloud/api/ApiKeyMask.h"
#include "core/Options.h"
#include "core/VeskLogger.h"

// The logger categories of the service client.
namespace ApiLogCategories
{
constexpr int apiClient = 6;
constexpr int analytics = 9;

// Writes a category line with every API key masked. The text (a request
// body, a whole reply) is only built while the category is switched on.
template <typename MakeText>
void logMasked (int category, MakeText&& makeText)
{
    if (Options::isLogCategoryEnabled (category))
        VeskLogger::getInstance().logCategory (category, maskApiKey (makeText()));
}
} // namespace ApiLogCategories
