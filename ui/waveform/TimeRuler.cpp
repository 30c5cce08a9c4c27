/*
 * Turns a time range and a tick interval into labelled major ticks with short minor ticks between
 * them. paint takes the times from majorTickTimes and the pixels from timeToX, so the picture
 * follows the values last given to setRange. Nothing is drawn without a sound or a positive
 * interval.
 */
#include "ui/waveform/TimeRuler.h"

#include "core/TimeText.h"
#include "ui/look/ColourIds.h"

#include <cmath>

TimeRuler::TimeRuler() = default;

void TimeRuler::setRange (double start, double end, double interval, int numSubdivisions)
{
    rangeStart = start;
    rangeEnd = end;
    tickInterval = interval;
    // Held at one or more because paint divides by this number.
    subdivisions = juce::jmax (1, numSubdivisions);
    repaint();
}

void TimeRuler::setHasSound (bool shouldShow)
{
    hasSound = shouldShow;
    repaint();
}

int TimeRuler::timeToX (double t, int w) const
{
    if (rangeEnd == rangeStart)
        return w - 1;
    return (int) ((t - rangeStart) * (double) (w - 1) / (rangeEnd - rangeStart));
}

juce::Array<double> TimeRuler::majorTickTimes (double start, double end, double interval)
{
    juce::Array<double> times;
    if (interval <= 0.0)
        return times;

    // The quotients are rounded down in single precision: 2.37 / 0.01 is a
    // hair below 237 in double precision.
    const double first = std::floor ((float) (start / interval)) * interval;
    const double last = std::floor ((float) (end / interval)) * interval;
    // Lets one more tick through, with a tenth of an interval to absorb rounding: for 0 to 1 at
    // 0.25 the limit is 1.275 and the times run to 1.25.
    const double limit = 1.1 * interval + last;

    // Counting steps keeps the tick times exact multiples of the interval.
    for (int i = 0;; ++i)
    {
        const double t = first + interval * i;
        if (t > limit)
            break;
        times.add (t);
    }
    return times;
}

void TimeRuler::paint (juce::Graphics& g)
{
    if (! hasSound || tickInterval <= 0.0)
        return;

    const int W = getWidth();
    const int H = getHeight();
    const auto interval = tickInterval;

    g.setColour (findColour (::ColourIds::inactiveContent));

    for (auto t : majorTickTimes (rangeStart, rangeEnd, interval))
    {
        const int q = timeToX (t, W);
        if (q < W)
        {
            g.fillRect (q, 0, 1, H - 2);
            g.drawText (formatTimecodeShort (t), q + 3, 4, 50, H - 5, juce::Justification::topLeft, true);
        }

        // Minor ticks fill the gap before t, which is why a major tick beyond the right edge still
        // matters here. With q - p = 50 and 5 subdivisions, 51 / 5 gives steps of 10 pixels.
        const int p = timeToX (t - interval, W);
        const int step = (q - p + 1) / subdivisions;
        for (int k = 1; k < subdivisions; ++k)
        {
            const int x = p + k * step;
            if (x < W)
                g.fillRect (x, 0, 1, 3);
        }
    }
}
