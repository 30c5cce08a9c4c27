/*
 * Draws and moves the badge that a waveform drag shows while its export runs. showAt places the
 * badge, still hidden, in a window and records the grab point, followMouse moves it once it is
 * visible, setProgress repaints the ring, and hide takes it out of the window again. showAt has to
 * come before followMouse, because the dragger works from the offset recorded there.
 */
#include "ui/waveform/WaveformDownloadProgressIcon.h"

#include "core/ResourceUtilities.h"
#include "ui/look/ColourIds.h"
#include "ui/look/IconImage.h"

#include <cmath>

WaveformDownloadProgressIcon::WaveformDownloadProgressIcon()
    : background (loadPicture ("icons/Drag_Progress_Background.png"))
    , highQualityText (loadPicture ("icons/HI_Quality_Text.png"))
{
    IconImage icon ("icons/Download_Icon.svg");
    downloadIcon = icon.createCopy();
    setInterceptsMouseClicks (false, false);
    setWantsKeyboardFocus (false);
}

WaveformDownloadProgressIcon::~WaveformDownloadProgressIcon() = default;

// Pictures are cached under the hash of their full path. A missing or undecodable file gives a
// null image, which paint skips; it is not cached, so a later call tries again.
juce::Image WaveformDownloadProgressIcon::loadPicture (const juce::String& name)
{
    const auto file = ResourceUtilities::getResourcesFolder().getChildFile ("Images/" + name);
    const auto hash = file.getFullPathName().hashCode64();
    auto image = juce::ImageCache::getFromHashCode (hash);
    if (image.isNull() && file.existsAsFile())
    {
        image = juce::ImageFileFormat::loadFrom (file);
        if (image.isValid())
            juce::ImageCache::addImageToCache (image, hash);
    }
    return image;
}

void WaveformDownloadProgressIcon::setProgress (float newProgress)
{
    progress = newProgress;
    repaint();
}

void WaveformDownloadProgressIcon::showAt (const juce::MouseEvent& e)
{
    progress = 0.0f;
    auto* window = juce::TopLevelWindow::getNumTopLevelWindows() > 0 ? juce::TopLevelWindow::getTopLevelWindow (0) : nullptr;
    setVisible (false);
    if (window != nullptr)
    {
        window->addChildComponent (this);
        // The size comes before the centre, since setCentrePosition derives the top-left corner
        // from the current size.
        setSize (54, 72);
        setCentrePosition (window->getLocalPoint (e.eventComponent, e.position).roundToInt());
    }
    else
    {
        setSize (54, 72);
    }
    dragger.startDraggingComponent (this, e.getEventRelativeTo (this));
}

void WaveformDownloadProgressIcon::hide()
{
    setVisible (false);
    if (auto* parent = getParentComponent())
        parent->removeChildComponent (this);
}

void WaveformDownloadProgressIcon::followMouse (const juce::MouseEvent& e)
{
    if (isVisible())
        dragger.dragComponent (this, e, &constrainer);
}

juce::Rectangle<float> WaveformDownloadProgressIcon::ringBox (int w, int h)
{
    // At 54 × 72, m is 72 - 39 = 33, so the box starts at x = 28 / 2 = 14 and y = 20 + (33 - 7 -
    // 26) / 2 = 20.
    const int m = h - 20 - 7 - 12;
    return { (float) std::floor ((w - 26) / 2.0), (float) (20 + (int) std::floor ((m - juce::jmin (7, m) - 26) / 2.0)), 26.0f, 26.0f };
}

void WaveformDownloadProgressIcon::paint (juce::Graphics& g)
{
    const int W = getWidth();
    const int H = getHeight();
    if (background.isValid())
        g.drawImage (background, getLocalBounds().toFloat(), juce::RectanglePlacement::centred);

    const int m = H - 20 - 7 - 12;
    if (highQualityText.isValid())
        g.drawImage (highQualityText, juce::Rectangle<int> ((int) std::floor ((W - 42) / 2.0), 20 + m, 42, 12).toFloat(), juce::RectanglePlacement::centred);

    const auto ring = ringBox (W, H);
    if (downloadIcon != nullptr)
        downloadIcon->drawWithin (g, ring.reduced (6.0f), juce::RectanglePlacement::centred, 1.0f);

    const auto full = juce::MathConstants<float>::twoPi;
    // The floor of 1 percent keeps a sliver visible at progress 0. At 1 or above the dark
    // remainder is skipped and the filled part is capped at a full circle.
    const auto a = juce::jmax (0.01f, progress) * full;
    if (a < full)
    {
        juce::Path rest;
        rest.addPieSegment (ring, a, full, 0.8f);
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 128));
        g.fillPath (rest);
    }
    juce::Path done;
    done.addPieSegment (ring, 0.0f, juce::jmin (a, full), 0.8f);
    g.setColour (findColour (::ColourIds::selectedItem));
    g.fillPath (done);
}
