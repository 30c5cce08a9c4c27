#pragma once

#include "ui/look/PropertyAnimation.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// A busy indicator: the two shapes of "icons/Mini_Spinner.svg" turning at
// different speeds, for the spinner's whole life. Drawn through
// SpinnerLookAndFeelMethods.
class Spinner : public juce::Component
{
public:
    static constexpr int outerPeriodMs = 1000;
    static constexpr int innerPeriodMs = 666;

    // The picture is a path under the images folder; the program always
    // uses the default.
    explicit Spinner (const juce::String& picturePath = "icons/Mini_Spinner.svg");
    ~Spinner() override;

    void setOuterColour (juce::Colour colour);
    void setInnerColour (juce::Colour colour);
    juce::Colour getOuterColour() const;
    juce::Colour getInnerColour() const;

    // The animations' value callbacks: an angle in radians.
    void setOuterAngle (double angle);
    void setInnerAngle (double angle);

    juce::Rectangle<int> getPictureBounds() const { return pictureBounds; }
    const juce::AffineTransform& getOuterTransform() const { return outerTransform; }
    const juce::AffineTransform& getInnerTransform() const { return innerTransform; }
    bool isAnimating() const;

    void paint (juce::Graphics&) override;

private:
    // The transform that turns the picture by an angle and fits it to the
    // spinner; false (transform untouched) while nothing can be shown.
    bool makeTransform (double angle, juce::AffineTransform& result) const;

    juce::Rectangle<int> pictureBounds;
    juce::Path outerPath, innerPath;
    juce::AffineTransform outerTransform, innerTransform;
    std::unique_ptr<PropertyAnimation> outerAnimation, innerAnimation;
    juce::Colour ownInnerColour, ownOuterColour;
    bool innerColourSet = false, outerColourSet = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Spinner)
};
