#pragma once

#include "playback/UpdatesFromSelectedClip.h"
#include "ui/look/ColouredLabel.h"
#include "ui/look/SSlider.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class ClipModel;

// The "Speed" and "Gain" controls of the playback area: speed edits the
// selected clip's transposition (shown in semitones or in percent), gain is
// the output gain of the audio player, for monitoring only.
class ClipParameterEditor : public juce::Component, public UpdatesFromSelectedClip, public juce::Slider::Listener
{
public:
    ClipParameterEditor (juce::Component* ownerComponent, juce::AudioSourcePlayer& audioPlayer);
    ~ClipParameterEditor() override;

    void updateFromClip();

    void selectedClipChanged (ClipModel* clip) override;
    void selectedClipCleared() override;
    void sliderValueChanged (juce::Slider* slider) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void resized() override;

    static double semitonesFromPercent (double percent);
    static double percentFromSemitones (double semitones);

    SSlider& getSemitoneSlider() { return *semitoneSlider; }
    SSlider& getPercentSlider() { return *percentSlider; }
    SSlider& getGainSlider() { return *gainSlider; }
    bool isShowingPercent() const { return showPercent; }

private:
    // Shows the clip's transposition on the semitone slider. The slider is
    // not bound to the property itself: it holds its value within its range,
    // and a bound slider would write that held value back, so a speed chosen
    // below 25 % in percent would be replaced by the slider's limit.
    class TranspositionFollower : public juce::Value::Listener
    {
    public:
        explicit TranspositionFollower (ClipParameterEditor& e)
            : editor (e)
        {
        }
        void valueChanged (juce::Value& value) override;

    private:
        ClipParameterEditor& editor;
    };

    juce::Component* owner;
    juce::AudioSourcePlayer* player;
    ColouredLabel speedLabel;
    std::unique_ptr<SSlider> semitoneSlider;
    std::unique_ptr<SSlider> percentSlider;
    ColouredLabel gainLabel;
    std::unique_ptr<SSlider> gainSlider;
    juce::UndoManager* undoManager = nullptr;
    ClipModel* selectedClip = nullptr;
    bool showPercent = true;
    juce::Value transposition; // the selected clip's transposition, updated asynchronously
    TranspositionFollower transpositionFollower { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ClipParameterEditor)
};
