#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The one painter of the small status icons in the rows of the results
// table: favourite stars, local and cloud markers, the warning, the
// multi-mono marker and the target-collection marker. It is never shown;
// as a component it only lends its colour look-up (the default
// look-and-feel). Icons are loaded once, on first use.
class ResultsIconPainter : public juce::Component, public juce::DeletedAtShutdown
{
public:
    enum IconType
    {
        FavouriteFilled = 0,
        FavouriteOutline = 1,
        Local = 2,
        Warning = 3,
        LocalLocked = 4,
        CloudOnline = 5,
        CloudOffline = 6,
        CloudTimed = 8,
        Multimono = 9,
        Target = 10,
        TargetFaded = 11
    };

    ~ResultsIconPainter() override;

    JUCE_DECLARE_SINGLETON (ResultsIconPainter, false)

    // Loads (again) every icon and sets iconsLoaded.
    void loadIcons();

    // One icon fitted, centred and in proportion into the area. The stars
    // are filled with the context's current colour; any value not listed
    // in IconType draws nothing.
    void paintIcon (juce::Graphics& g, int type, juce::Rectangle<float> area);

    bool iconsLoaded = false;
    juce::Path starOutline, starFilled;
    std::unique_ptr<juce::Drawable> localIcon, warningIcon, localLockedIcon, cloudOnlineIcon, cloudOfflineIcon, cloudTimedIcon, targetIcon, targetFadedIcon;
    juce::Image multimonoImage;

private:
    ResultsIconPainter();

    JUCE_DECLARE_NON_COPYABLE (ResultsIconPainter)
};
