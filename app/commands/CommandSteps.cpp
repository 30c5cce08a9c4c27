/*
 * Pure arithmetic for stepping and toggling values, with no state kept between calls.
 */
#include "app/commands/CommandSteps.h"

#include <cmath>

namespace CommandSteps
{
// Rounding to tenths keeps repeated steps from drifting; the limits are checked separately by
// isAllowedUIScale.
double steppedUIScale (double currentScale, double step) { return std::round ((currentScale + step) * 10.0) / 10.0; }

bool isAllowedUIScale (double scale) { return scale >= minUIScale && scale <= maxUIScale; }

double steppedClipGain (double currentGain, double step, juce::Range<double> allowed) { return allowed.clipValue (currentGain + step); }

// Twelve semitones per doubling: 200 percent gives 12, 50 gives -12. The percentage must be above
// 0.
double semitonesForSpeed (double percent) { return 12.0 * std::log (percent / 100.0) / std::log (2.0); }

// Any duration other than the toggled one, including 0, switches the fade on.
double toggledFade (double currentDuration) { return currentDuration == toggledFadeDuration ? 0.0 : toggledFadeDuration; }
} // namespace CommandSteps
