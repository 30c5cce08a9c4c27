/*
 * Fills a new "Fade" tree with a complete set of properties for the given fade type. The
 * constructor first binds the cached values to the tree and then writes each property, after which
 * getState hands out the finished record. The type is stored unchecked, and everything else starts
 * the same for each type.
 */
#include "playback/FadeSettings.h"

const juce::Identifier FadeSettings::fadeTreeType ("Fade");
const juce::Identifier FadeSettings::fadeTypeId ("fadeType");
const juce::Identifier FadeSettings::curveShapeId ("curveShape");
const juce::Identifier FadeSettings::fadeDurationId ("fadeDuration");
const juce::Identifier FadeSettings::fadeCurveAmountId ("fadeCurveAmount");
const juce::Identifier FadeSettings::fadeDecibelsMinId ("fadeDecibelsMin");
const juce::Identifier FadeSettings::fadeDecibelsTransitionId ("fadeDecibelsTransition");
const juce::Identifier FadeSettings::fadeSCurveLeftId ("fadeSCurveLeft");
const juce::Identifier FadeSettings::fadeSCurveRightId ("fadeSCurveRight");
const juce::Identifier FadeSettings::fadeSCurveXId ("fadeSCurveX");
const juce::Identifier FadeSettings::fadeSCurveYId ("fadeSCurveY");

FadeSettings::FadeSettings (int type)
    : state (fadeTreeType)
{
    // referTo only supplies a fallback for reading and adds nothing to the tree; a record built
    // from these lines alone would have no properties.
    fadeType.referTo (state, fadeTypeId, nullptr, type);
    curveShape.referTo (state, curveShapeId, nullptr, (int) ids::fade::curve);
    fadeDuration.referTo (state, fadeDurationId, nullptr, 0.0f);
    fadeCurveAmount.referTo (state, fadeCurveAmountId, nullptr, 0.0f);
    fadeDecibelsMin.referTo (state, fadeDecibelsMinId, nullptr, -70.0f);
    fadeDecibelsTransition.referTo (state, fadeDecibelsTransitionId, nullptr, 10.0f);
    fadeSCurveLeft.referTo (state, fadeSCurveLeftId, nullptr, 0.0f);
    fadeSCurveRight.referTo (state, fadeSCurveRightId, nullptr, 0.0f);
    fadeSCurveX.referTo (state, fadeSCurveXId, nullptr, 0.5f);
    fadeSCurveY.referTo (state, fadeSCurveYId, nullptr, 0.5f);

    // Written straight to the tree so that defaults are stored too.
    state.setProperty (fadeTypeId, type, nullptr);
    // These values repeat the fallbacks given above, for example -70 for fadeDecibelsMin and 0.5
    // for both S-curve coordinates. Change both places together, or a removed property will read
    // differently from a fresh one.
    state.setProperty (curveShapeId, (int) ids::fade::curve, nullptr);
    state.setProperty (fadeDurationId, 0.0, nullptr);
    state.setProperty (fadeCurveAmountId, 0.0, nullptr);
    state.setProperty (fadeDecibelsMinId, -70.0, nullptr);
    state.setProperty (fadeDecibelsTransitionId, 10.0, nullptr);
    state.setProperty (fadeSCurveLeftId, 0.0, nullptr);
    state.setProperty (fadeSCurveRightId, 0.0, nullptr);
    state.setProperty (fadeSCurveXId, 0.5, nullptr);
    state.setProperty (fadeSCurveYId, 0.5, nullptr);
}
