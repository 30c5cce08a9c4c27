#pragma once

// The logger categories of the service client.
namespace ApiLogCategories
{
constexpr int apiClient = 6;
constexpr int analytics = 9;
} // namespace ApiLogCategories
