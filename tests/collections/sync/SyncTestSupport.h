#pragma once

#include "cloud/account/VeskAuth.h"
#include "core/CollectionInfo.h"
#include "core/VeskLogger.h"

#include <juce_core/juce_core.h>

namespace orvanta::test
{
// The uniqueId a node gets at a path of ids (the node first, up to the root).
inline juce::int64 uniqueIdAt (const juce::StringArray& idsUp)
{
    return (juce::int64) CollectionInfo::hashPath (idsUp.joinIntoString ("|") + "|mongoRootCollection|");
}

// The signed-in state the sync asks for: signed in online, or not.
inline void setOnline (bool online)
{
    if (auto* auth = VeskAuth::getInstance())
        auth->setStatus (online ? VeskAuth::signedIn : VeskAuth::failed);
}

// Counts what the log gained from construction on.
class LogWatch
{
public:
    LogWatch()
        : start (VeskLogger::getInstance().getLogFile().loadFileAsString().length())
    {
    }

    juce::String text() const
    {
        const auto all = VeskLogger::getInstance().getLogFile().loadFileAsString();
        return all.substring (juce::jmin (all.length(), start));
    }

    int count (const juce::String& needle) const
    {
        const auto t = text();
        int n = 0;
        for (int i = t.indexOf (needle); i >= 0; i = t.indexOf (i + needle.length(), needle))
            ++n;
        return n;
    }

private:
    int start;
};
} // namespace orvanta::test
