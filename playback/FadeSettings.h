#pragma once

#include "core/VeskConstants.h"

#include <juce_data_structures/juce_data_structures.h>

// Builds one "Fade" record, its kind and curve stored as ids::fade numbers.
// Every property is written explicitly, even when it equals its default, so
// that a record always carries the full set and readers never have to know
// the defaults. The builder is temporary: the
// clip keeps only the tree.
class FadeSettings
{
public:
    explicit FadeSettings (int fadeType);

    juce::ValueTree getState() const { return state; }

    static const juce::Identifier fadeTreeType; // "Fade"
    static const juce::Identifier fadeTypeId; // "fadeType"
    static const juce::Identifier curveShapeId; // "curveShape"
    static const juce::Identifier fadeDurationId; // "fadeDuration"
    static const juce::Identifier fadeCurveAmountId; // "fadeCurveAmount"
    static const juce::Identifier fadeDecibelsMinId; // "fadeDecibelsMin"
    static const juce::Identifier fadeDecibelsTransitionId; // "fadeDecibelsTransition"
    static const juce::Identifier fadeSCurveLeftId; // "fadeSCurveLeft"
    static const juce::Identifier fadeSCurveRightId; // "fadeSCurveRight"
    static const juce::Identifier fadeSCurveXId; // "fadeSCurveX"
    static const juce::Identifier fadeSCurveYId; // "fadeSCurveY"

private:
    juce::ValueTree state;

    juce::CachedValue<int> fadeType, curveShape;
    juce::CachedValue<float> fadeDuration, fadeCurveAmount, fadeDecibelsMin, fadeDecibelsTransition, fadeSCurveLeft, fadeSCurveRight, fadeSCurveX, fadeSCurveY;
};
