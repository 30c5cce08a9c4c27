#pragma once

#include "LookTestHelpers.h"
#include "support/DisplayTest.h"
#include "support/TestSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace looktest
{
// A top-level window on the virtual display that stands in for the main
// window, with a component behind everything that counts what reaches it.
// Mouse and key events are fed in through the window's peer, so they take
// the same path as real input.
// Keyboard focus and the pointer belong to the whole virtual display, which
// all test processes share: holding the display lock first (a base, so it is
// taken before the window exists and released after it is gone) keeps
// windows of parallel tests from taking the focus away mid-test.
struct DisplayLock
{
    orvanta::test::ScopedMachineLock lock { "x11-display-focus" };
};

class TestMainWindow : private DisplayLock, public juce::TopLevelWindow
{
public:
    TestMainWindow()
        : juce::TopLevelWindow ("main", false)
    {
        prepareXServerForWindows();

        // The real pointer is parked in the screen's far corner, where no test
        // window lies: windows of tests running beside this one then never
        // appear under it and send crossing events into these tests.
        const auto screen = juce::Desktop::getInstance().getDisplays().getTotalBounds (true);
        if (! screen.isEmpty())
            juce::Desktop::setMousePosition (screen.getBottomRight() - juce::Point<int> (1, 1));

        setBounds (100, 100, 800, 600);
        addAndMakeVisible (behind);
        behind.setBounds (getLocalBounds());
        behind.setWantsKeyboardFocus (true);
        addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
        setVisible (true);

        // Without a window manager nothing gives the window the input focus
        // on its own; keys reach it only once it has it. Without a display
        // it never gets it.
        if (! orvanta::test::hasDisplay())
            return;
        behind.grabKeyboardFocus();
        orvanta::test::pumpUntil (
            [this]
            {
            if (behind.hasKeyboardFocus (false))
                return true;
            behind.grabKeyboardFocus();
            return false;
            },
            1000);
    }

    ~TestMainWindow() override { removeFromDesktop(); }

    struct Behind : juce::Component
    {
        void mouseDown (const juce::MouseEvent&) override { ++clicks; }
        bool keyPressed (const juce::KeyPress&) override
        {
            ++keys;
            return true;
        }
        int clicks = 0, keys = 0;
    };

    // Position in the window's own coordinates.
    void moveMouse (juce::Point<int> position, juce::ModifierKeys mods = {})
    {
        mouseTime += 10;
        if (auto* peer = getPeer())
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position.toFloat(), mods, juce::MouseInputSource::defaultPressure,
                                    juce::MouseInputSource::defaultOrientation, mouseTime);
    }

    void click (juce::Point<int> position)
    {
        moveMouse (position);
        moveMouse (position, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));
        moveMouse (position);
        mouseTime += 1000; // never a double click
    }

    bool pressKey (const juce::KeyPress& key)
    {
        auto* peer = getPeer();
        return peer != nullptr && peer->handleKeyPress (key);
    }

    Behind behind;

private:
    juce::int64 mouseTime = juce::Time::currentTimeMillis();
};

// Feeds events into any top-level component (a dialog window, a popup).
inline void clickOn (juce::Component& target)
{
    auto* top = target.getTopLevelComponent();
    auto* peer = top->getPeer();
    if (peer == nullptr)
        return;

    const auto centre = top->getLocalPoint (&target, target.getLocalBounds().getCentre()).toFloat();
    static juce::int64 time = juce::Time::currentTimeMillis();
    for (auto mods : { juce::ModifierKeys(), juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), juce::ModifierKeys() })
    {
        time += 10;
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, centre, mods, juce::MouseInputSource::defaultPressure,
                                juce::MouseInputSource::defaultOrientation, time);
    }
    time += 1000;
}
} // namespace looktest
