#pragma once

#include "ui/look/SettableHelpInfoClient.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The strip above the waveform with a labelled major tick at every multiple
// of the tick interval and minor ticks between them. The waveform view gives
// it the visible range, the interval and the subdivision count.
class TimeRuler : public juce::Component, public SettableHelpInfoClient
{
public:
    TimeRuler();

    void setRange (double start, double end, double interval, int numSubdivisions);
    void setHasSound (bool shouldShow);

    double getRangeStart() const { return rangeStart; }
    double getRangeEnd() const { return rangeEnd; }
    double getTickInterval() const { return tickInterval; }
    int getSubdivisions() const { return subdivisions; }
    bool getHasSound() const { return hasSound; }

    // The x of a time on a ruler of width w (W − 1 when the range is empty).
    int timeToX (double t, int w) const;

    // The times of the major ticks, including the one after the last tick
    // (whose minor ticks fill the space behind it).
    static juce::Array<double> majorTickTimes (double start, double end, double interval);

    void paint (juce::Graphics& g) override;

private:
    double rangeStart = 0.0;
    double rangeEnd = 0.0;
    double tickInterval = 0.0;
    int subdivisions = 2;
    bool hasSound = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TimeRuler)
};
