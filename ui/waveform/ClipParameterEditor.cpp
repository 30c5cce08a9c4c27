/*
 * Edits the selected clip's transposition, through a semitone or a percent slider, and the audio
 * player's gain. The clip stores semitones, and the percent slider converts in both directions. A
 * value bound to the clip's property moves the semitone slider, while updateFromClip sets the
 * percent and gain sliders from the clip and the player. The speed sliders write only when a clip
 * is selected and ready; gain goes to the player without one.
 */
#include "ui/waveform/ClipParameterEditor.h"

#include "playback/ClipModel.h"
#include "ui/look/ColourIds.h"
#include "ui/waveform/StripLayout.h"
#include "ui/waveform/WaveformHelp.h"
#include "ui/look/Fonts.h"

#include <cmath>

namespace
{
const char* const speedHelp =
    "Adjusts the speed and pitch of the audio playback. Any changes to speed will be included when exporting the audio. Slide right to "
    "increase speed and left to decrease. Double click to immediately reset it to zero.";
const char* const gainHelp = "Adjusts the gain of the output playback for monitoring purposes only. This will not be reflected in the output level meter, nor "
                             "will changes in gain get added to exported audio. Double click to immediately reset to zero additional gain.";

std::unique_ptr<SSlider> makeSlider (bool centreMapping, double lo, double hi, int boxWidth, const char* suffix, int below, int from, double reset,
                                     const char* tip)
{
    auto s = std::make_unique<SSlider> (centreMapping);
    s->setSliderStyle (juce::Slider::LinearHorizontal);
    s->setTextBoxStyle (juce::Slider::TextBoxRight, false, boxWidth, 15);
    s->setRange (lo, hi, 0.0);
    s->setTextValueSuffix (suffix);
    s->setDecimalPlaces (below, from);
    // An Alt-click returns to the reset value as well as a double click.
    s->setDoubleClickReturnValue (true, reset, juce::ModifierKeys::altModifier);
    s->setTooltip (tip);
    return s;
}

void setupLabel (ColouredLabel& label)
{
    label.setFont (Fonts::getInstance()->getRegularTypeface().withHeight (15.0f));
    label.setJustificationType (juce::Justification (2));
}
} // namespace

ClipParameterEditor::ClipParameterEditor (juce::Component* ownerComponent, juce::AudioSourcePlayer& audioPlayer)
    : UpdatesFromSelectedClip (nullptr)
    , owner (ownerComponent)
    , player (&audioPlayer)
    , speedLabel ("Speed", ::ColourIds::secondaryText)
    , gainLabel ("Gain", ::ColourIds::secondaryText)
{
    setupLabel (speedLabel);
    setupLabel (gainLabel);

    semitoneSlider = makeSlider (false, -24.0, 24.0, 64, " st", 2, 1, 0.0, "Speed");
    semitoneSlider->setCentreValue (0.0);
    semitoneSlider->setDrawFromCenter();

    percentSlider = makeSlider (true, 0.1, 400.0, 54, " %", 0, 0, 100.0, "Speed");
    percentSlider->setCentreValue (100.0);
    percentSlider->setDrawFromCenter();

    gainSlider = makeSlider (false, -70.0, 24.0, 64, " dB", 1, 1, 0.0, "Gain");
    gainSlider->setSkewFactor (1.7, false);
    gainSlider->setCentreValue (0.0);

    for (SettableHelpInfoClient* c : std::initializer_list<SettableHelpInfoClient*> { &speedLabel, semitoneSlider.get(), percentSlider.get() })
        setWaveformHelp (*c, "03010", "Speed Slider", speedHelp);
    for (SettableHelpInfoClient* c : std::initializer_list<SettableHelpInfoClient*> { &gainLabel, gainSlider.get() })
        setWaveformHelp (*c, "03009", "Gain Slider", gainHelp);

    for (auto* s : { semitoneSlider.get(), percentSlider.get(), gainSlider.get() })
        s->addListener (this);
    semitoneSlider->addMouseListener (this, true);
    percentSlider->addMouseListener (this, true);
    transposition.addListener (&transpositionFollower);

    for (juce::Component* c : std::initializer_list<juce::Component*> { &speedLabel, semitoneSlider.get(), percentSlider.get(), &gainLabel, gainSlider.get() })
        addAndMakeVisible (c);
    updateFromClip();
}

ClipParameterEditor::~ClipParameterEditor()
{
    // The follower writes to the semitone slider, so it is detached before that slider is
    // destroyed.
    transposition.removeListener (&transpositionFollower);
    semitoneSlider->removeMouseListener (this);
    percentSlider->removeMouseListener (this);
    semitoneSlider.reset();
    percentSlider.reset();
    gainSlider.reset();
}

// An octave is 12 semitones and doubles the speed: 200 percent gives 12, 100 gives 0 and 50 gives
// -12. The input must be above zero, which the percent slider's lower limit of 0.1 ensures.
double ClipParameterEditor::semitonesFromPercent (double percent) { return 12.0 * std::log (percent / 100.0) / std::log (2.0); }

// The factor is the twelfth root of 2, rounded, so 12 semitones come out at 200 percent but for a
// tiny rounding difference.
double ClipParameterEditor::percentFromSemitones (double semitones) { return std::pow (1.0594630944, semitones) * 100.0; }

void ClipParameterEditor::updateFromClip()
{
    const double g = player->getGain();
    // A gain of 1 gives 0 dB and 0.5 about -6. Zero has no logarithm, so it and very small gains
    // are taken as -100, which the slider shows at its lower limit of -70.
    const double dB = g > 0.0 ? juce::jmax (20.0 * std::log10 (g), -100.0) : -100.0;
    gainSlider->setValue (dB, juce::dontSendNotification);

    // Both sliders stand for the same value, so one of them is shown at a time.
    semitoneSlider->setVisible (! showPercent);
    percentSlider->setVisible (showPercent);

    const double t = selectedClip != nullptr && selectedClip->isReady() ? (double) selectedClip->state.getProperty (ClipModel::baseTranspositionId, 0.0) : 0.0;
    // Without notification, or showing the clip's value would come back through sliderValueChanged
    // and write a converted, slightly rounded one into the clip. With no ready clip, t is 0 and
    // the slider shows 100 percent.
    percentSlider->setValue (percentFromSemitones (t), juce::dontSendNotification);
    gainSlider->setValue (dB, juce::sendNotificationAsync);
}

void ClipParameterEditor::selectedClipChanged (ClipModel* clip)
{
    // A null clip or one that is not ready leaves the editor as it was; clearing is done by
    // selectedClipCleared.
    if (clip == nullptr || ! clip->isReady())
        return;
    semitoneSlider->setEnabled (true);
    gainSlider->setEnabled (true);
    selectedClip = clip;
    // Binding to another clip's property notifies the follower, which brings the semitone slider
    // to the new clip's value. Later changes of the property, undo included, take the same way.
    transposition.referTo (clip->state.getPropertyAsValue (ClipModel::baseTranspositionId, undoManager));
    setEnabled (true);
    repaint();
    updateFromClip();
}

void ClipParameterEditor::TranspositionFollower::valueChanged (juce::Value& value)
{
    // Shown without notification: a transposition beyond the slider's range
    // shows at its limit and the clip keeps it.
    editor.semitoneSlider->setValue ((double) value.getValue(), juce::dontSendNotification);
}

void ClipParameterEditor::selectedClipCleared()
{
    semitoneSlider->setEnabled (false);
    gainSlider->setEnabled (false);
    // Disabling this component disables its children too, which covers the percent slider.
    setEnabled (false);
    repaint();
}

void ClipParameterEditor::sliderValueChanged (juce::Slider* slider)
{
    const bool ready = selectedClip != nullptr && selectedClip->isReady();
    if (slider == semitoneSlider.get())
    {
        if (! ready)
            return;
        selectedClip->state.setProperty (ClipModel::baseTranspositionId, slider->getValue(), undoManager);
        // Brings the hidden percent slider in line, so it is right when the user switches to it.
        updateFromClip();
    }
    else if (slider == percentSlider.get())
    {
        if (! ready)
            return;
        // Setting 10 percent stores about -39.9 semitones. That is beyond the semitone slider's
        // range, so that slider shows -24 while the clip keeps the full value.
        selectedClip->state.setProperty (ClipModel::baseTranspositionId, semitonesFromPercent (slider->getValue()), undoManager);
        updateFromClip();
    }
    else if (slider == gainSlider.get())
    {
        const double dB = slider->getValue();
        // The reverse of the sum in updateFromClip: 0 dB gives a gain of 1 and -6 about 0.5.
        player->setGain (dB > -100.0 ? (float) std::pow (10.0, dB * 0.05) : 0.0f);
    }
}

void ClipParameterEditor::mouseDown (const juce::MouseEvent& e)
{
    if (! e.mods.isRightButtonDown())
        return;
    // The sliders' child components report here too, but only a right click on a slider itself
    // switches the unit.
    if (e.eventComponent != semitoneSlider.get() && e.eventComponent != percentSlider.get())
        return;
    showPercent = ! showPercent;
    updateFromClip();
    // Has to come after updateFromClip, which sets the visibility that decides which slider gets
    // the space.
    resized();
}

void ClipParameterEditor::resized()
{
    const int W = getWidth();
    const int H = getHeight();
    auto textWidth = [] (ColouredLabel& l) { return (int) std::ceil (l.getFont().getStringWidthFloat (l.getText())); };

    // Two equal halves with a gap of 32 between them: a width of 432 gives 200 for gain, and speed
    // starts at 232.
    const int leftPart = juce::jmin (W, (W - 32) / 2);
    StripLayout leftStrip (0, leftPart, H);
    gainLabel.setBounds (leftStrip.take (textWidth (gainLabel)));
    gainSlider->setBounds (leftStrip.take (420));

    StripLayout rightStrip (leftPart + 32, W - leftPart - 32, H);
    speedLabel.setBounds (rightStrip.take (textWidth (speedLabel)));
    if (semitoneSlider->isVisible())
        semitoneSlider->setBounds (rightStrip.take (420));
    percentSlider->setBounds (rightStrip.take (420));
}
