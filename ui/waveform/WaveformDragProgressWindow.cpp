/*
 * Shows a ring that fills while a drag waits for its download, then an icon and text for the
 * outcome. A call to show() enters state 0, puts the component on the desktop and fades it in, and
 * setProgress() moves the ring. State 0 arms no timer, so the window leaves by itself only after
 * state 1 or 2, whose delay starts the fade-out. The end of that fade hides the window and takes
 * it off the desktop.
 */
#include "ui/waveform/WaveformDragProgressWindow.h"

#include "ui/look/ColourIds.h"
#include "ui/look/IconImage.h"
#include "ui/look/MessageDialogLookAndFeelMethods.h"

#include <cmath>

namespace
{
struct StateText
{
    const char* text;
    int colourId;
};

// Indexed directly by state, so the order must match the numbers that setState() and paint() test.
const StateText stateTexts[] = { { "Download in progress.\n Wait to drop", ::ColourIds::alertText },
                                 { "Download failed.\n Dropped before download was completed.", ::ColourIds::alertText },
                                 { "Download successful!", ::ColourIds::selectedText } };
} // namespace

WaveformDragProgressWindow::WaveformDragProgressWindow()
{
    label.setFont (juce::Font (18.0f));
    label.setJustification (juce::Justification::centred);
    label.setMaxLines (3);
    addAndMakeVisible (label);

    downloadIcon = IconImage ("icons/Download_Icon.svg").createCopy();
    // The colours are looked up once here, so these two icons keep them if the look and feel
    // changes later.
    completeIcon = IconImage ("icons/Send_Complete_Icon.svg").createRecolouredCopy (findColour (::ColourIds::selectedText));
    errorIcon = IconImage ("icons/Send_Error_Icon.svg").createRecolouredCopy (findColour (::ColourIds::alertText));

    setInterceptsMouseClicks (false, false);
    setAlwaysOnTop (true);

    fadeIn.setter = [this] (const juce::var& v)
    {
        if (! isVisible())
            setVisible (true);
        setAlpha ((float) (double) v);
    };
    fadeOut.setter = [this] (const juce::var& v)
    {
        // The value is inverted: 0.25 gives an alpha of 0.75. Teardown waits for 1.0, and clearing
        // the progress there lets the next show() start with an empty ring.
        setAlpha (1.0f - (float) (double) v);
        if ((double) v >= 1.0)
        {
            progress = 0.0f;
            setVisible (false);
            if (isOnDesktop())
                removeFromDesktop();
        }
    };
}

WaveformDragProgressWindow::~WaveformDragProgressWindow()
{
    // The timer and both animations hold callbacks that capture this, so they are stopped before
    // the members go.
    fadeDelay.stopTimer();
    fadeIn.stop();
    fadeOut.stop();
    if (isOnDesktop())
        removeFromDesktop();
}

void WaveformDragProgressWindow::show()
{
    setState (0);
    if (! isOnDesktop())
        addToDesktop (juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresMouseClicks | juce::ComponentPeer::windowIgnoresKeyPresses);
    if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
    {
        const auto area = display->userArea;
        setBounds (area.getWidth() - 290, area.getHeight() - 150, 280, 150);
    }
    // Starts transparent; the fade-in setter is what makes the component visible.
    setAlpha (0.0f);
    fadeIn.start();
}

void WaveformDragProgressWindow::setState (int newState)
{
    state = newState;
    // Guards the table lookup. Another value is still stored but leaves the old text in place.
    if (state >= 0 && state <= 2)
    {
        label.setText (stateTexts[state].text);
        label.setOverrideColour (stateTexts[state].colourId);
        label.repaint();
    }
    if (state == 1 || state == 2)
    {
        fadeDelay.onElapsed = [this] { fadeOut.start(); };
        // Starting a running timer restarts its count, so a second final state gets its own full 4
        // s.
        fadeDelay.startTimer (4000);
    }
    repaint();
}

void WaveformDragProgressWindow::setProgress (float newProgress)
{
    progress = newProgress;
    repaint();
}

void WaveformDragProgressWindow::resized()
{
    const int w = juce::jmax (0, getWidth() - 40);
    const int h = juce::jmax (0, getHeight() - 40);
    label.setBounds (20, 20 + h - juce::jmin (50, h), w, juce::jmin (50, h));
}

void WaveformDragProgressWindow::paint (juce::Graphics& g)
{
    if (auto* lf = dynamic_cast<MessageDialogLookAndFeelMethods*> (&getLookAndFeel()))
        lf->drawMessageDialogBackground (g, getWidth(), getHeight(), findColour (::ColourIds::popupBackground), findColour (::ColourIds::popupOutline));

    const int w = juce::jmax (0, getWidth() - 40);
    const int h = juce::jmax (0, getHeight() - 40);
    // At 280 by 150, w is 240 and h is 110, so the box sits at x 120, y 20, above the label at y
    // 80.
    const juce::Rectangle<float> box ((float) (20 + (int) std::floor ((w - 40) / 2.0)), (float) (20 + (int) std::floor ((juce::jmin (40, h) - 40) / 2.0)),
                                      40.0f, 40.0f);

    if (state == 0)
    {
        const auto full = juce::MathConstants<float>::twoPi;
        // Progress 0.25 fills the first quarter turn and leaves the rest dark. The 0.01 floor
        // keeps a sliver visible at zero, and the jmin below stops the filled part at one full
        // turn.
        const auto a = juce::jmax (0.01f, progress) * full;
        juce::Path rest, done;
        rest.addPieSegment (box, a, full, 0.8f);
        done.addPieSegment (box, 0.0f, juce::jmin (a, full), 0.8f);
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 128));
        g.fillPath (rest);
        g.setColour (findColour (::ColourIds::selectedItem));
        g.fillPath (done);
        if (downloadIcon != nullptr)
            downloadIcon->drawWithin (g, box.reduced (10.0f), juce::RectanglePlacement::centred, 1.0f);
    }
    else if (auto* icon = state == 1 ? errorIcon.get() : completeIcon.get())
    {
        icon->drawWithin (g, box, juce::RectanglePlacement::centred, 1.0f);
    }
}
