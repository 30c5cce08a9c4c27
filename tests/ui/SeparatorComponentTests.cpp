/*
 * Feeds a separator made-up mouse events and checks what its listeners hear, which cursor it shows
 * and how it paints. A press fixes the starting distance to the parent's far edge, and each drag
 * then reports that distance changed by the pointer's travel. The separator itself stays where it
 * is, so the recorder's lists are the only trace of a drag.
 */
#include "LookTestHelpers.h"

#include "ui/look/SeparatorComponent.h"

#include <gtest/gtest.h>

namespace
{
// Both points are in c's own coordinates. The last argument marks the event as a real drag only
// when the pointer has left the press point, so a press passes the same point twice.
juce::MouseEvent dragEvent (juce::Component& c, juce::Point<float> downAt, juce::Point<float> now)
{
    const auto t = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), now, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f,
                             0.0f, 0.0f, 0.0f, &c, &c, t, downAt, t, 1, downAt != now);
}

// The two arrays grow together: the same index in both belongs to the same call.
struct Recorder : SeparatorListener
{
    void separatorMoved (SeparatorComponent* s, int distance) override
    {
        separators.add (s);
        distances.add (distance);
    }
    juce::Array<SeparatorComponent*> separators;
    juce::Array<int> distances;
};
} // namespace

TEST (SeparatorComponent, HorizontalDragReportsTheDistanceFromTheBottom)
{
    juce::Component parent;
    parent.setSize (300, 200);
    SeparatorComponent separator (true);
    parent.addAndMakeVisible (separator);
    separator.setBounds (0, 100, 300, 4);

    Recorder first, second;
    separator.addListener (&first);
    separator.addListener (&second);
    // Adding a listener again must not double its calls: the first recorder still ends with two
    // distances for two drags.
    separator.addListener (&first);

    const juce::Point<float> press (50.0f, 2.0f);
    separator.mouseDown (dragEvent (separator, press, press));
    separator.mouseDrag (dragEvent (separator, press, press + juce::Point<float> (7.0f, 10.0f)));
    // Counted from the press and not from the drag before: 95 + 10 = 105. The 7 px sideways in the
    // first drag change nothing.
    separator.mouseDrag (dragEvent (separator, press, press + juce::Point<float> (0.0f, -10.0f)));

    // 200 - (100 + 4) - 1 = 95 at the press.
    EXPECT_EQ (first.distances, juce::Array<int> ({ 85, 105 }));
    EXPECT_EQ (second.distances, juce::Array<int> ({ 85, 105 }));
    EXPECT_EQ (first.separators[0], &separator);
    EXPECT_EQ (separator.getY(), 100) << "the owner moves it";
    EXPECT_EQ (separator.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::UpDownResizeCursor));
}

TEST (SeparatorComponent, VerticalDragReportsTheDistanceFromTheRight)
{
    juce::Component parent;
    parent.setSize (300, 200);
    SeparatorComponent separator (false);
    parent.addAndMakeVisible (separator);
    separator.setBounds (200, 0, 4, 200);

    Recorder recorder;
    separator.addListener (&recorder);

    const juce::Point<float> press (2.0f, 50.0f);
    separator.mouseDown (dragEvent (separator, press, press));
    separator.mouseDrag (dragEvent (separator, press, press + juce::Point<float> (-20.0f, 30.0f)));

    EXPECT_EQ (recorder.distances, juce::Array<int> ({ 115 })); // 300 - 204 - 1 + 20
    EXPECT_EQ (separator.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::LeftRightResizeCursor));

    separator.removeListener (&recorder);
    // Back at the press point a listener would hear 95, so a count still at 1 shows the removal
    // worked.
    separator.mouseDrag (dragEvent (separator, press, press));
    EXPECT_EQ (recorder.distances.size(), 1);
}

TEST (SeparatorComponent, PaintsThroughTheLookAndFeel)
{
    looktest::DefaultLookAndFeel look;
    look.lf.setColour (ColourIds::separatorLine, juce::Colour (0xFFFF0000U));
    // It is given no look and feel of its own, so the red line colour has to reach it from
    // outside.
    SeparatorComponent separator (true);
    separator.setSize (40, 3);
    EXPECT_EQ (looktest::opaqueBounds (looktest::paint (separator)), juce::Rectangle<int> (0, 0, 40, 3));
}
