#pragma once

#include "ui/look/AccessoryPopupLookAndFeelMethods.h"
#include "ui/look/AccessoryPopupPlacement.h"
#include "ui/look/ColourIds.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// The anchored popup: a rounded panel holding a caller's content next to an
// anchor component, optionally with a small arrow on its edge pointing at
// the anchor. It tries candidate positions around the anchor in order and
// keeps the best one, so that it stays inside the window and on the screen.
// It never shows itself: the pseudo-modal presenter creates it, asks it for
// its placement and shows it. Content and anchor are not owned and must
// outlive it.
class AccessoryPopup : public juce::Component
{
public:
    using LookAndFeelMethods = AccessoryPopupLookAndFeelMethods;
    using Placement = AccessoryPopupPlacement;

    // Where the arrow sits on the popup's edge, clockwise; the popup lies on
    // the opposite side of the anchor.
    enum Position
    {
        topLeft = 0, // below the anchor
        topCentre = 1,
        topRight = 2,
        rightTop = 3, // left of the anchor
        rightCentre = 4,
        rightBottom = 5,
        bottomRight = 6, // above the anchor
        bottomCentre = 7,
        bottomLeft = 8,
        leftBottom = 9, // right of the anchor
        leftCentre = 10,
        leftTop = 11
    };

    // Orders of trial shared by every caller.
    inline static const std::vector<int> positionsAnywhere { 11, 10, 9, 3, 4, 5, 0, 1, 2, 6, 7, 8 };
    inline static const std::vector<int> positionsBeside { 11, 10, 9, 3, 4, 5 };
    inline static const std::vector<int> positionsAboveOrBelow { 0, 1, 2, 6, 7, 8 };
    inline static const std::vector<int> positionsBelow { 0, 1, 2 };
    inline static const std::vector<int> positionsLeft { 3, 4, 5 };
    inline static const std::vector<int> positionsAbove { 6, 7, 8 };
    inline static const std::vector<int> positionsRight { 9, 10, 11 };

    struct Options
    {
        int margin = 0; // added to every side of the anchor: the gap to the arrow's tip
        int indicatorInset = 5; // distance of the arrow from the corner for the corner positions
        int xOffset = 0; // added to the anchor centre's x when aiming
        int yOffset = 0; // added to the anchor centre's y when aiming
        int indicatorKind = 0; // 1: triangle arrow; anything else: no arrow
        std::vector<int> positions = positionsAnywhere;
        int backgroundColourId = ColourIds::popupBackground; // 0 fills nothing
        int outlineColourId = ColourIds::popupOutline; // 0 draws no outline
        float outlineThickness = 1.0f;
        float cornerRadius = 6.0f;
        bool onDesktop = true; // after showing, the popup becomes a window of its own
        bool preferCentred = false; // among equals, the one nearest the window's centre
        int width = 0; // body width; 0 takes the content's width
        int height = 0; // body height; 0 takes the content's height
    };

    enum IndicatorKind
    {
        noIndicator = 0,
        triangleIndicator = 1
    };

    AccessoryPopup (juce::Component* content, juce::Component* anchor, const Options& options);
    ~AccessoryPopup() override;

    // Computes the placement against the window (the component the popup
    // will live in), stores it and, when it is not empty, adds the content as
    // a visible child at the body bounds. The display comparisons use the
    // user area of the display that holds the window.
    Placement layoutAround (juce::Component& window);
    // The same against a given screen user area.
    Placement layoutAround (juce::Component& window, juce::Rectangle<int> screenUserArea);

    // The best placement among the option's positions (no side effects);
    // empty when nothing can be placed.
    Placement computePlacement (juce::Component& window, juce::Rectangle<int> screenUserArea) const;
    // The placement for one position.
    Placement placeAt (int position, juce::Component& window) const;

    // The user area of the display that holds the component.
    static juce::Rectangle<int> findUserAreaFor (const juce::Component& window);

    const Placement& getPlacement() const { return placement; }
    const Options& getOptions() const { return options; }
    juce::Component* getContent() const { return content; }
    juce::Component* getAnchor() const { return anchor; }

    void paint (juce::Graphics& g) override;

private:
    bool isBetter (const Placement& candidate, const Placement& best, juce::Component& window, juce::Rectangle<int> screenUserArea) const;

    juce::Component* content;
    juce::Component* anchor;
    Options options;
    Placement placement;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AccessoryPopup)
};
