#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The 54 × 72 badge that follows the mouse while a waveform drag exports
// its file: a background picture, a ring that fills clockwise with the
// export's progress around a download arrow, and a quality label picture.
class WaveformDownloadProgressIcon : public juce::Component
{
public:
    WaveformDownloadProgressIcon();
    ~WaveformDownloadProgressIcon() override;

    void setProgress (float newProgress);
    float getProgress() const { return progress; }

    // Adds the icon, still hidden, to the first top-level window, centred on
    // the event's position; the caller shows it later.
    void showAt (const juce::MouseEvent& e);
    void hide();
    void followMouse (const juce::MouseEvent& e);

    juce::ComponentBoundsConstrainer& getConstrainer() { return constrainer; }

    // The two ring parts for a progress, in the icon's coordinates.
    static juce::Rectangle<float> ringBox (int w, int h);

    void paint (juce::Graphics& g) override;

private:
    static juce::Image loadPicture (const juce::String& name);

    juce::ComponentDragger dragger;
    juce::ComponentBoundsConstrainer constrainer;
    juce::Image background;
    juce::Image highQualityText;
    std::unique_ptr<juce::Drawable> downloadIcon;
    float progress = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveformDownloadProgressIcon)
};
