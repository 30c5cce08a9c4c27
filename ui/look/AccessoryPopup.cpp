/*
 * Places a popup beside its anchor and paints it. layoutAround runs computePlacement, which asks
 * placeAt for the geometry of each position and, when there are several, keeps the one isBetter
 * prefers. The result is stored in placement, which paint later hands to the look, so layout has
 * to come before painting. The placement's bounds are in the window's coordinates, while body,
 * arrow, seam and outline are relative to the popup's own top left corner.
 */
#include "ui/look/AccessoryPopup.h"

#include "ui/look/TriangleAccessoryPopupIndicator.h"

#include <memory>

namespace
{
bool isEmptyPlacement (const AccessoryPopupPlacement& p) { return p.bounds.getWidth() < 1 || p.bounds.getHeight() < 1; }

// Rectangles that do not meet have an empty intersection, so the result is then 0.
int visibleArea (juce::Rectangle<int> r, juce::Rectangle<int> area)
{
    const auto common = r.getIntersection (area);
    return common.getWidth() * common.getHeight();
}
} // namespace

AccessoryPopup::AccessoryPopup (juce::Component* contentToShow, juce::Component* anchorToUse, const Options& o)
    : content (contentToShow)
    , anchor (anchorToUse)
    , options (o)
{
}

AccessoryPopup::~AccessoryPopup() = default;

AccessoryPopup::Placement AccessoryPopup::layoutAround (juce::Component& window) { return layoutAround (window, findUserAreaFor (window)); }

AccessoryPopup::Placement AccessoryPopup::layoutAround (juce::Component& window, juce::Rectangle<int> screenUserArea)
{
    // Stored even when empty, so a failed layout replaces the earlier placement instead of leaving
    // it for paint.
    placement = computePlacement (window, screenUserArea);

    if (! isEmptyPlacement (placement) && content != nullptr)
    {
        // This makes the content a child without taking ownership. The popup's own bounds are not
        // set here; the caller gets them in the returned placement.
        addAndMakeVisible (content);
        content->setBounds (placement.bodyBounds);
    }
    return placement;
}

juce::Rectangle<int> AccessoryPopup::findUserAreaFor (const juce::Component& window)
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto screenBounds = window.getScreenBounds();

    // With no display connected both lookups give null, and the window's own screen bounds stand
    // in.
    if (auto* display = displays.getDisplayForRect (screenBounds))
        return display->userArea;
    if (auto* display = displays.getPrimaryDisplay())
        return display->userArea;
    return screenBounds;
}

AccessoryPopup::Placement AccessoryPopup::placeAt (int p, juce::Component& window) const
{
    Placement result;
    result.position = p;
    result.indicatorKind = options.indicatorKind;
    result.onDesktop = options.onDesktop;
    result.backgroundColourId = options.backgroundColourId;
    result.outlineColourId = options.outlineColourId;
    result.outlineThickness = options.outlineThickness;

    // Such input comes back with zero bounds, which computePlacement treats as nothing placed.
    if (anchor == nullptr || p < 0 || p > 11)
        return result;

    // 1. Body size.
    const int bw = options.width != 0 ? options.width : (content != nullptr ? content->getWidth() : 0);
    // Width and height fall back separately: options of 240 by 0 with content of 300 by 80 give a
    // body of 240 by 80.
    const int bh = options.height != 0 ? options.height : (content != nullptr ? content->getHeight() : 0);

    // 2. The anchor, grown by the margin, in the window's coordinates.
    auto anchorArea = anchor->getLocalBounds().expanded (options.margin);
    // A negative margin shrinks the area, and the size stops at zero: width 10 with margin -8
    // gives 0, not -6.
    anchorArea.setSize (juce::jmax (0, anchorArea.getWidth()), juce::jmax (0, anchorArea.getHeight()));
    const auto a = window.getLocalArea (anchor, anchorArea);

    // 3. The arrow.
    std::unique_ptr<AccessoryPopupIndicator> indicator;
    if (options.indicatorKind == triangleIndicator)
        indicator = std::make_unique<TriangleAccessoryPopupIndicator> (p);
    else
        indicator = std::make_unique<AccessoryPopupIndicator>();

    const auto box = indicator->getBounds();
    const int iw = box.getWidth(), ih = box.getHeight();
    const bool hasArrow = ! box.isEmpty();

    // 4. Arrow box inside the popup.
    const int i = options.indicatorInset;
    int ix = 0, iy = 0;
    // Corner positions measure the inset from the named corner, centre positions ignore it. For a
    // 200 by 100 body and a 16 by 8 arrow box, topCentre gives ix = 100 - 8 = 92.
    switch (p)
    {
        case topLeft:
            ix = i;
            iy = 0;
            break;
        case topCentre:
            ix = bw / 2 - iw / 2;
            iy = 0;
            break;
        case topRight:
            ix = bw - i - iw;
            iy = 0;
            break;
        case rightTop:
            ix = bw;
            iy = i;
            break;
        case rightCentre:
            ix = bw;
            iy = bh / 2 - ih / 2;
            break;
        case rightBottom:
            ix = bw;
            iy = bh - i - ih;
            break;
        case bottomRight:
            ix = bw - i - iw;
            iy = bh;
            break;
        case bottomCentre:
            ix = bw / 2 - iw / 2;
            iy = bh;
            break;
        case bottomLeft:
            ix = i;
            iy = bh;
            break;
        case leftBottom:
            ix = 0;
            iy = bh - i - ih;
            break;
        case leftCentre:
            ix = 0;
            iy = bh / 2 - ih / 2;
            break;
        default:
            ix = 0;
            iy = i;
            break; // leftTop
    }

    // 5. Body inside the popup.
    juce::Point<int> bodyPos;
    // Only an arrow on the top or left pushes the body away from the origin; on the right or
    // bottom it lies past the body's far edge. The range tests here and below rely on the
    // clockwise numbering of Position.
    if (p <= topRight)
        bodyPos = { 0, ih };
    else if (p >= leftBottom)
        bodyPos = { iw, 0 };

    const juce::Rectangle<int> body (bodyPos.x, bodyPos.y, bw, bh);
    const juce::Rectangle<int> arrowBox (ix, iy, iw, ih);

    // 6. Popup size: body and arrow together (an empty one adds nothing).
    const auto whole = body.getUnion (arrowBox);

    // 7. The point on the anchor the arrow aims at.
    int tx = a.getX() + a.getWidth() / 2 + options.xOffset;
    // The side then overrides one coordinate, so yOffset has no effect above or below the anchor
    // and xOffset none beside it.
    int ty = a.getY() + a.getHeight() / 2 + options.yOffset;
    if (p <= topRight)
        ty = a.getBottom();
    else if (p <= rightBottom)
        tx = a.getX();
    else if (p <= bottomLeft)
        ty = a.getY();
    else
        tx = a.getRight();

    if (! hasArrow)
    {
        // Without an arrow the corner positions line edges up instead of centres.
        if (p == topLeft || p == bottomLeft)
            tx = a.getX();
        else if (p == topRight || p == bottomRight)
            tx = a.getRight();
        else if (p == rightTop || p == leftTop)
            ty = a.getY();
        else if (p == rightBottom || p == leftBottom)
            ty = a.getBottom();
    }

    // 8. The arrow's tip inside the popup.
    juce::Point<int> tip;
    // Continuing the example, the tip is (100, 0). An anchor at (100, 50) sized 40 by 20 gives the
    // target (120, 70), so the popup starts at (20, 70) and measures 200 by 108.
    if (p <= topRight)
        tip = { ix + iw / 2, iy };
    else if (p <= rightBottom)
        tip = { ix + iw, iy + ih / 2 };
    else if (p <= bottomLeft)
        tip = { ix + iw / 2, iy + ih };
    else
        tip = { ix, iy + ih / 2 };

    // 9. Placed so that the tip touches the target.
    result.bounds = juce::Rectangle<int> (tx - tip.x, ty - tip.y, whole.getWidth(), whole.getHeight());
    result.bodyBounds = body;

    // 10. What the drawing needs.
    result.outline.setUsingNonZeroWinding (true);
    // Under the even-odd rule, any overlap of body and arrow would become a hole; non-zero winding
    // fills it when both shapes run the same way round.
    result.outline.addRoundedRectangle (body.toFloat(), options.cornerRadius);
    result.outline.addPath (indicator->getPath(), juce::AffineTransform::translation ((float) ix, (float) iy));
    result.indicatorBounds = arrowBox;
    // Shifted by the same amount as the arrow's path, so the seam stays on the joint.
    result.seamBounds = indicator->getSeamBounds().translated (ix, iy);
    return result;
}

// Compares two placements, both in the window's coordinates. A test that does not let the
// candidate win passes on to the next one.
bool AccessoryPopup::isBetter (const Placement& candidate, const Placement& best, juce::Component& window, juce::Rectangle<int> screenUserArea) const
{
    // a. Anything beats nothing.
    if (isEmptyPlacement (best))
        return true;

    // b. Inside the window beats sticking out of it.
    const auto windowArea = window.getLocalBounds();
    if (! windowArea.contains (best.bounds) && windowArea.contains (candidate.bounds))
        return true;

    // c. Inside the top-level window beats sticking out of it.
    auto* topLevel = window.getTopLevelComponent();
    // A window without a parent is its own top level, so this would only repeat the test above.
    if (window.getParentComponent() != nullptr && topLevel != nullptr)
    {
        const auto topArea = topLevel->getLocalBounds();
        const auto bestInTop = topLevel->getLocalArea (&window, best.bounds);
        const auto candidateInTop = topLevel->getLocalArea (&window, candidate.bounds);
        if (! topArea.contains (bestInTop) && topArea.contains (candidateInTop))
            return true;
    }

    // d. On the screen: inside the user area, else more of it visible.
    const auto bestOnScreen = window.localAreaToGlobal (best.bounds);
    const auto candidateOnScreen = window.localAreaToGlobal (candidate.bounds);
    if (! screenUserArea.contains (bestOnScreen) && screenUserArea.contains (candidateOnScreen))
        return true;
    // For a 200 by 100 popup, losing 20 rows leaves 16000 pixels visible and beats losing 50
    // columns, which leaves 15000.
    if (visibleArea (candidateOnScreen, screenUserArea) > visibleArea (bestOnScreen, screenUserArea))
        return true;

    // e. Nearer the centre, when asked for.
    if (options.preferCentred)
    {
        if (topLevel != nullptr && topLevel != &window)
        {
            const auto centre = topLevel->getLocalBounds().getCentre();
            const auto candidateDistance = topLevel->getLocalArea (&window, candidate.bounds).getCentre().getDistanceFrom (centre);
            const auto bestDistance = topLevel->getLocalArea (&window, best.bounds).getCentre().getDistanceFrom (centre);
            if (candidateDistance < bestDistance)
                return true;
        }

        const auto centre = windowArea.getCentre();
        if (candidate.bounds.getCentre().getDistanceFrom (centre) < best.bounds.getCentre().getDistanceFrom (centre))
            return true;
    }

    // f. Ties keep the earlier position.
    return false;
}

AccessoryPopup::Placement AccessoryPopup::computePlacement (juce::Component& window, juce::Rectangle<int> screenUserArea) const
{
    Placement best;

    // A single position needs no comparison and is used even if it sticks out of the window or the
    // screen.
    if (options.positions.size() == 1)
    {
        best = placeAt (options.positions.front(), window);
    }
    else
    {
        for (auto p : options.positions)
        {
            auto candidate = placeAt (p, window);
            if (isEmptyPlacement (candidate))
                continue;
            // The first non-empty candidate wins because best is still empty; later ones must beat
            // it, so the order of positions decides ties.
            if (isBetter (candidate, best, window, screenUserArea))
                best = std::move (candidate);
        }
    }

    // Also reached with an empty position list. The fresh placement has position -1 and colour ids
    // of 0.
    if (isEmptyPlacement (best))
        return {};
    return best;
}

void AccessoryPopup::paint (juce::Graphics& g)
{
    // A look that does not implement the drawing interface leaves the popup unpainted.
    if (auto* lf = dynamic_cast<LookAndFeelMethods*> (&getLookAndFeel()))
        lf->drawAccessoryPopup (g, placement);
}
