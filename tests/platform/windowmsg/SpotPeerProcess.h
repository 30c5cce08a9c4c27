#pragma once

#include "support/TestSupport.h"

#include <juce_core/juce_core.h>

namespace orvanta::test
{
// The test peer (orvanta-spot-peer, built beside the test executables)
// running with the given arguments, its output in a fresh folder. Started
// by the constructor, which waits until its windows exist; killed by the
// destructor.
class SpotPeerProcess
{
public:
    explicit SpotPeerProcess (const juce::StringArray& arguments)
        : folder (makeTempFolder ("spotpeer"))
    {
        juce::StringArray command;
        command.add (juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("orvanta-spot-peer").getFullPathName());
        command.add ("--out");
        command.add (folder.getFullPathName());
        command.addArray (arguments);
        // A loaded machine (a sanitizer build beside a parallel run) can take
        // long to open the windows; a peer that ended will never be ready.
        started = process.start (command, 0) && pumpUntil ([this] { return folder.getChildFile ("ready").existsAsFile() || ! process.isRunning(); }, 30000)
                  && folder.getChildFile ("ready").existsAsFile();
    }

    // Waits for the end, so that the next test's peer finds the display's
    // window-manager role free again.
    ~SpotPeerProcess()
    {
        process.kill();
        process.waitForProcessToFinish (10000);
    }

    bool isReady() const { return started; }

    // Message k (from 1) as the peer read it, and its "word=W length=L" line.
    juce::File messageFile (int k) const { return folder.getChildFile ("message-" + juce::String (k)); }
    juce::String messageInfo (int k) const { return folder.getChildFile ("message-" + juce::String (k) + ".info").loadFileAsString().trim(); }

    bool waitForMessage (int k, int timeoutMs = 5000) const
    {
        return pumpUntil ([this, k] { return folder.getChildFile ("message-" + juce::String (k) + ".info").existsAsFile(); }, timeoutMs);
    }

    // The activation requests seen (window ids in decimal), in order.
    juce::StringArray activations() const
    {
        juce::StringArray lines;
        lines.addLines (folder.getChildFile ("activated").loadFileAsString());
        lines.removeEmptyStrings();
        return lines;
    }

    juce::File folder;

private:
    juce::ChildProcess process;
    bool started = false;
};
} // namespace orvanta::test
