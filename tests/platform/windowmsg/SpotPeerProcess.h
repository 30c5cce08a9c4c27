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
        // One that could not open the display (exit code 3: the shared
        // virtual X server busy with the clients of a parallel run) is
        // started again a few times.
        for (int attempt = 0; attempt < 5 && ! started; ++attempt)
        {
            if (! process.start (command, 0))
                break;
            pumpUntil ([this] { return folder.getChildFile ("ready").existsAsFile() || ! process.isRunning(); }, 30000);
            started = folder.getChildFile ("ready").existsAsFile();
            if (! started && ! process.isRunning())
            {
                exitCode = (int) process.getExitCode();
                if (exitCode != 3)
                    break;
                pumpFor (200);
            }
        }
    }

    // Waits for the end, so that the next test's peer finds the display's
    // window-manager role free again.
    ~SpotPeerProcess()
    {
        process.kill();
        process.waitForProcessToFinish (10000);
    }

    bool isReady() const { return started; }
    // The exit code of a peer that ended before it was ready (-1: none did).
    int getExitCode() const { return exitCode; }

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
    int exitCode = -1;
};
} // namespace orvanta::test
