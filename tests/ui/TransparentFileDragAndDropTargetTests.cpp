/*
 * Checks that a Forwarder hands each drag event to the target returned by getDragAndDropTarget and
 * then runs its own matching hook. Target and forwarder write into one shared string list, so the
 * order of its lines shows who ran first. The events are called directly, with no real drag. A
 * null target is a valid case too: then just the hooks run.
 */
#include "ui/look/TransparentFileDragAndDropTarget.h"

#include <gtest/gtest.h>

namespace
{
struct RecordingTarget : juce::Component, juce::FileDragAndDropTarget
{
    bool isInterestedInFileDrag (const juce::StringArray&) override { return true; }
    void fileDragEnter (const juce::StringArray&, int x, int y) override
    {
        log ("enter", x, y);
        // Enter sets the flag, exit and drop clear it, so the flag shows whether the target still
        // believes a drag is over it.
        highlighted = true;
    }
    void fileDragMove (const juce::StringArray&, int x, int y) override { log ("move", x, y); }
    void fileDragExit (const juce::StringArray&) override
    {
        // An exit carries no position, so 0,0 fills the slot and the log line keeps its usual
        // shape.
        log ("exit", 0, 0);
        highlighted = false;
    }
    void filesDropped (const juce::StringArray&, int x, int y) override
    {
        log ("drop", x, y);
        highlighted = false;
    }

    void log (const char* what, int x, int y) { events->add (juce::String ("target ") + what + " " + juce::String (x) + "," + juce::String (y)); }

    juce::StringArray* events = nullptr;
    bool highlighted = false;
};

struct Forwarder : juce::Component, TransparentFileDragAndDropTarget
{
    bool isInterestedInFileDrag (const juce::StringArray&) override { return true; }
    // Null until a test sets it, which is how the second test gets a forwarder without a target.
    juce::FileDragAndDropTarget* getDragAndDropTarget() override { return target; }

    void fileDragEnterForwarded (const juce::StringArray& f, int x, int y) override { log ("enter", f, x, y); }
    void fileDragMoveForwarded (const juce::StringArray& f, int x, int y) override { log ("move", f, x, y); }
    void fileDragExitForwarded (const juce::StringArray& f) override { log ("exit", f, 0, 0); }
    void filesDroppedForwarded (const juce::StringArray& f, int x, int y) override { log ("drop", f, x, y); }

    void log (const char* what, const juce::StringArray& f, int x, int y)
    {
        events->add (juce::String ("hook ") + what + " " + juce::String (x) + "," + juce::String (y) + " " + f.joinIntoString (";"));
    }

    RecordingTarget* target = nullptr;
    juce::StringArray* events = nullptr;
};
} // namespace

TEST (TransparentFileDragAndDropTarget, ForwardsEveryEventBeforeItsHook)
{
    juce::StringArray events;
    RecordingTarget target;
    Forwarder forwarder;
    // Must be set before the first event, because both log methods use the pointer without a null
    // check.
    target.events = forwarder.events = &events;
    forwarder.target = &target;
    const juce::StringArray files { "/tmp/a.wav", "/tmp/b.wav" };

    forwarder.fileDragEnter (files, 3, 4);
    EXPECT_TRUE (target.highlighted);
    forwarder.fileDragMove (files, 5, 6);
    forwarder.fileDragExit (files);
    EXPECT_FALSE (target.highlighted);
    // The drop follows an exit with no new enter, and is still expected to reach both sides.
    forwarder.filesDropped (files, 7, 8);

    EXPECT_EQ (events,
               (juce::StringArray { "target enter 3,4", "hook enter 3,4 /tmp/a.wav;/tmp/b.wav", "target move 5,6", "hook move 5,6 /tmp/a.wav;/tmp/b.wav",
                                    "target exit 0,0", "hook exit 0,0 /tmp/a.wav;/tmp/b.wav", "target drop 7,8", "hook drop 7,8 /tmp/a.wav;/tmp/b.wav" }));
}

TEST (TransparentFileDragAndDropTarget, WithoutATargetOnlyTheHooksRun)
{
    juce::StringArray events;
    Forwarder forwarder;
    forwarder.events = &events;
    forwarder.fileDragEnter ({ "/x" }, 1, 2);
    forwarder.fileDragExit ({ "/x" });
    EXPECT_EQ (events, (juce::StringArray { "hook enter 1,2 /x", "hook exit 0,0 /x" }));
}
