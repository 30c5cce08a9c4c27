// The test framework comes before the X headers, whose macros (None, Bool)
// would clash with its names.
#include <gtest/gtest.h>

#include <memory>
#include <thread>

// The framework's X window system (display connection, atoms).
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "LookTestHelpers.h"
#include "support/DisplayTest.h"
#include "support/TestSupport.h"
#include "ui/look/ScopedLayoutPass.h"

namespace
{
// The framework looks its atoms up once, as it starts up, and on a bare
// virtual display the window-state atom exists only once a client has named
// it. This connection names it before the framework starts and stays open
// until the framework's own is up: the server forgets its atoms when its
// last client leaves.
::Display* atomNamer = []
{
    auto* d = XOpenDisplay (nullptr);
    if (d != nullptr)
    {
        XInternAtom (d, "WM_STATE", False);
        XSync (d, False);
    }
    return d;
}();

::Display* display() { return juce::XWindowSystem::getInstance()->getDisplay(); }

// Requests sent to the X server while f runs.
template <typename F>
unsigned long requestsDuring (F&& f)
{
    const auto first = XNextRequest (display());
    f();
    return XNextRequest (display()) - first;
}

// A window on the virtual display with a row of visible children.
class LayoutPassTest : public orvanta::test::DisplayTest
{
protected:
    static constexpr int childCount = 24;

    LayoutPassTest()
    {
        if (! orvanta::test::hasDisplay())
            return;
        if (atomNamer != nullptr && display() != nullptr)
        {
            XCloseDisplay (atomNamer);
            atomNamer = nullptr;
        }
        looktest::prepareXServerForWindows();
        window.setBounds (40, 40, 400, 300);
        for (auto& child : children)
        {
            child = std::make_unique<juce::Component>();
            window.addAndMakeVisible (*child);
        }
        window.addToDesktop (0);
        window.setVisible (true);
        layOut (10);
    }

    void layOut (int width)
    {
        for (int i = 0; i < childCount; ++i)
            children[(size_t) i]->setBounds (0, i * 10, width, 10);
    }

    bool allShowing() const
    {
        for (auto& child : children)
            if (! child->isShowing())
                return false;
        return true;
    }

    void setIconic (bool iconic)
    {
        const auto handle = (::Window) (juce::pointer_sized_uint) window.getWindowHandle();
        const auto state = juce::XWindowSystem::getInstance()->getAtoms().state;
        if (iconic)
        {
            const long value[2] = { IconicState, 0 };
            XChangeProperty (display(), handle, state, state, 32, PropModeReplace, reinterpret_cast<const unsigned char*> (value), 2);
        }
        else
        {
            XDeleteProperty (display(), handle, state);
        }
        XSync (display(), False);
    }

    bool peerSaysMinimised() { return window.getPeer()->isMinimised(); }

    juce::Component window;
    std::unique_ptr<juce::Component> children[childCount];
};
} // namespace

TEST_F (LayoutPassTest, BoundsChangesInAShowingWindowAskTheServerOncePerPass)
{
    ASSERT_NE (window.getPeer(), nullptr);
    ASSERT_TRUE (allShowing());

    // Each child moved asks whether the window is minimised.
    const auto alone = requestsDuring ([this] { layOut (20); });
    EXPECT_GE (alone, (unsigned long) childCount);

    bool showingInside = false;
    const auto inPass = requestsDuring (
        [this, &showingInside]
        {
        const ScopedLayoutPass pass;
        layOut (30);
        showingInside = allShowing();
    });
    EXPECT_LE (inPass, 1ul);
    EXPECT_TRUE (showingInside);
    EXPECT_EQ (children[childCount - 1]->getBounds(), juce::Rectangle<int> (0, (childCount - 1) * 10, 30, 10));

    // Once the pass has ended, each question goes to the server again.
    EXPECT_GE (requestsDuring ([this] { layOut (40); }), (unsigned long) childCount);
}

TEST_F (LayoutPassTest, TheFirstAnswerHoldsUntilTheOutermostPassEnds)
{
    ASSERT_NE (window.getPeer(), nullptr);
    ASSERT_NE (juce::XWindowSystem::getInstance()->getAtoms().state, (Atom) None);
    EXPECT_FALSE (peerSaysMinimised());
    EXPECT_FALSE (ScopedLayoutPass::isActive());

    {
        const ScopedLayoutPass outer;
        EXPECT_TRUE (ScopedLayoutPass::isActive());
        EXPECT_FALSE (peerSaysMinimised());
        setIconic (true); // the window manager minimises it mid-pass
        EXPECT_FALSE (peerSaysMinimised());
        {
            const ScopedLayoutPass inner;
            EXPECT_FALSE (peerSaysMinimised());
        }
        EXPECT_TRUE (ScopedLayoutPass::isActive());
        EXPECT_FALSE (peerSaysMinimised());
    }
    EXPECT_FALSE (ScopedLayoutPass::isActive());
    EXPECT_TRUE (peerSaysMinimised());
    EXPECT_FALSE (window.isShowing());

    {
        const ScopedLayoutPass pass;
        EXPECT_TRUE (peerSaysMinimised());
        EXPECT_FALSE (children[0]->isShowing());
        setIconic (false);
        EXPECT_TRUE (peerSaysMinimised());
    }
    EXPECT_FALSE (peerSaysMinimised());
    EXPECT_TRUE (allShowing());
}

TEST_F (LayoutPassTest, DoesNothingOffTheMessageThread)
{
    bool activeOnWorker = true;
    std::thread worker (
        [&activeOnWorker]
        {
        const ScopedLayoutPass pass;
        activeOnWorker = ScopedLayoutPass::isActive();
    });
    worker.join();
    EXPECT_FALSE (activeOnWorker);
    EXPECT_FALSE (ScopedLayoutPass::isActive());
}
