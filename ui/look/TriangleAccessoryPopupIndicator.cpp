/*
 * Builds the outline of a small pointer triangle for one of four sides, with its box at the
 * origin. Everything is computed once in the constructor: the side gives the box, and the box
 * gives the path and the seam. The getters return copies, so callers can move them freely.
 */
#include "ui/look/TriangleAccessoryPopupIndicator.h"

// Three positions share a side: 0 to 2 give side 0 and 7 gives side 2. Values past 11 are limited
// to side 3, and negative ones to side 0.
TriangleAccessoryPopupIndicator::TriangleAccessoryPopupIndicator (int position)
    : side (juce::jlimit (0, 3, position / 3))
{
    const bool horizontalEdge = side == topSide || side == bottomSide;
    box = horizontalEdge ? juce::Rectangle<int> (0, 0, 12, 8) : juce::Rectangle<int> (0, 0, 8, 12);

    const int x = box.getX(), y = box.getY(), w = box.getWidth(), h = box.getHeight();
    // Integer division: 2 for the 12-wide box, 1 for the 8-wide one.
    const int r = w / 6;
    const auto pt = [] (int px, int py) { return juce::Point<float> ((float) px, (float) py); };

    // A triangle whose tip is one quadratic curve with its control point on
    // the box's outer edge.
    switch (side)
    {
        case topSide:
            // In the 12 by 8 box this runs from (0, 8) to (4, 2), curves towards (6, 0), and goes
            // on from (8, 2) to (12, 8).
            path.startNewSubPath (pt (x, y + h));
            path.lineTo (pt (x + w / 2 - r, y + r));
            path.quadraticTo (pt (x + w / 2, y), pt (x + w / 2 + r, y + r));
            path.lineTo (pt (x + w, y + h));
            // The seam is { 1, 7, 10, 5 }: one row inside the box, four beyond its base.
            seam = { x + 1, y + h - 1, w - 2, 5 };
            break;
        case rightSide:
            path.startNewSubPath (pt (x, y));
            path.lineTo (pt (x + w - r, y + h / 2 - r));
            path.quadraticTo (pt (x + w, y + h / 2), pt (x + w - r, y + h / 2 + r));
            path.lineTo (pt (x, y + h));
            seam = { x - 4, y, 5, h - 2 };
            break;
        case bottomSide:
            path.startNewSubPath (pt (x + w, y));
            path.lineTo (pt (x + w / 2 + r, y + h - r));
            path.quadraticTo (pt (x + w / 2, y + h), pt (x + w / 2 - r, y + h - r));
            path.lineTo (pt (x, y));
            seam = { x + 1, y - 4, w - 2, 5 };
            break;
        default:
            path.startNewSubPath (pt (x + w, y + h));
            path.lineTo (pt (x + r, y + h / 2 + r));
            path.quadraticTo (pt (x, y + h / 2), pt (x + r, y + h / 2 - r));
            path.lineTo (pt (x + w, y));
            seam = { x + w - 1, y + 1, 5, h - 2 };
            break;
    }
    // Closing adds the straight base.
    path.closeSubPath();
}

TriangleAccessoryPopupIndicator::~TriangleAccessoryPopupIndicator() = default;

juce::Rectangle<int> TriangleAccessoryPopupIndicator::getBounds() const { return box; }

juce::Rectangle<int> TriangleAccessoryPopupIndicator::getSeamBounds() const { return seam; }

juce::Path TriangleAccessoryPopupIndicator::getPath() const { return path; }
