#pragma once

#include <juce_core/juce_core.h>

// The arithmetic behind the zoom, speed and clip-gain commands, kept apart
// from the component so that it can be checked on its own.
namespace CommandSteps
{
// The user-interface scales the window allows, both limits included.
constexpr double minUIScale = 0.5, maxUIScale = 1.5;

// The current scale moved by the step and rounded to one decimal. The global
// scale is kept as a float, so 1.4 + 0.1 comes out a hair above 1.5 unless
// it is rounded first.
double steppedUIScale (double currentScale, double step);

bool isAllowedUIScale (double scale);

// The clip gain in dB moved by the step, kept within the range the clip
// editor's gain control offers.
double steppedClipGain (double currentGain, double step, juce::Range<double> allowed);

// The transposition in semitones that plays a sound at the given speed.
double semitonesForSpeed (double percent);

// The fade length the fade commands toggle to, in seconds: the single
// precision 0.1 widened to double, as the fade editors store it.
constexpr double toggledFadeDuration = (double) 0.1f;

// The fade length after a fade command: the toggled length when it was not
// set to it, else none.
double toggledFade (double currentDuration);
} // namespace CommandSteps
