#pragma once

// The web addresses behind the Help menu's links.
namespace HelpAddresses
{
inline constexpr const char* onlineUserGuide = "https://orvanta.app/guide";
inline constexpr const char* slackCommunity = "https://orvanta.app/community/chat";
inline constexpr const char* discordServer = "https://orvanta.app/community/server";
inline constexpr const char* faq = "https://orvanta.app/faq";
inline constexpr const char* feedback = "https://orvanta.app/feedback";
} // namespace HelpAddresses
