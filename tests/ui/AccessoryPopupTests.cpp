/*
 * Checks where an AccessoryPopup lands around its anchor, how large it gets and how its arrow is
 * attached. The fixture builds a window, an anchor and a content component in memory; place()
 * makes a popup from the options and returns the Placement that layoutAround() computes, which the
 * tests compare with hand-worked rectangles. Positions are the numbers 0 to 11, and position / 3
 * is the side: 0 below the anchor, 1 left, 2 above, 3 right. A position's name tells which part of
 * the popup faces the anchor, so leftTop lies to its right. The last test checks the triangle
 * arrow by itself.
 */
#include "LookTestHelpers.h"

#include "ui/look/AccessoryPopup.h"
#include "ui/look/TriangleAccessoryPopupIndicator.h"

#include <gtest/gtest.h>

namespace
{
// A window with an anchor and a content component, nothing on the desktop;
// the screen's user area is handed in.
struct AccessoryPopupPlacing : ::testing::Test
{
    // The anchor covers x 350 to 450 and y 280 to 320. Its centre (400, 300) is also the window's
    // centre, and there is room for the 100 × 40 content on each side.
    AccessoryPopupPlacing()
    {
        window.setBounds (0, 0, 800, 600);
        window.addAndMakeVisible (anchor);
        anchor.setBounds (350, 280, 100, 40);
        content.setSize (100, 40);
    }

    AccessoryPopup::Placement place (const AccessoryPopup::Options& options, juce::Rectangle<int> screen = { 0, 0, 1920, 1080 })
    {
        // Each call replaces the previous popup while content and anchor are reused. The popup is
        // kept in a member so that a test can still look at it, or paint it, after the placement
        // has been returned.
        popup = std::make_unique<AccessoryPopup> (&content, &anchor, options);
        return popup->layoutAround (window, screen);
    }

    static AccessoryPopup::Options withPositions (std::vector<int> positions, int indicatorKind = 0)
    {
        AccessoryPopup::Options o;
        o.positions = std::move (positions);
        o.indicatorKind = indicatorKind;
        return o;
    }

    // The popup is declared last and so destroyed first, while the anchor and content it was given
    // pointers to still exist.
    juce::Component window, anchor, content;
    std::unique_ptr<AccessoryPopup> popup;
};
} // namespace

TEST (AccessoryPopup, PositionOrdersAndDefaults)
{
    // The order matters as much as the members, because among equally good positions the earlier
    // one wins. The lists that offer the right side along with others start at 11, while
    // positionsRight counts up from 9.
    EXPECT_EQ (AccessoryPopup::positionsAnywhere, (std::vector<int> { 11, 10, 9, 3, 4, 5, 0, 1, 2, 6, 7, 8 }));
    EXPECT_EQ (AccessoryPopup::positionsBeside, (std::vector<int> { 11, 10, 9, 3, 4, 5 }));
    EXPECT_EQ (AccessoryPopup::positionsAboveOrBelow, (std::vector<int> { 0, 1, 2, 6, 7, 8 }));
    EXPECT_EQ (AccessoryPopup::positionsBelow, (std::vector<int> { 0, 1, 2 }));
    EXPECT_EQ (AccessoryPopup::positionsLeft, (std::vector<int> { 3, 4, 5 }));
    EXPECT_EQ (AccessoryPopup::positionsAbove, (std::vector<int> { 6, 7, 8 }));
    EXPECT_EQ (AccessoryPopup::positionsRight, (std::vector<int> { 9, 10, 11 }));

    const AccessoryPopup::Options o;
    EXPECT_EQ (o.margin, 0);
    EXPECT_EQ (o.indicatorInset, 5);
    EXPECT_EQ (o.indicatorKind, 0);
    EXPECT_EQ (o.positions, AccessoryPopup::positionsAnywhere);
    EXPECT_EQ (o.backgroundColourId, 0x2000149);
    EXPECT_EQ (o.outlineColourId, 0x2000150);
    EXPECT_FLOAT_EQ (o.outlineThickness, 1.0f);
    EXPECT_FLOAT_EQ (o.cornerRadius, 6.0f);
    EXPECT_TRUE (o.onDesktop);
    EXPECT_FALSE (o.preferCentred);
    EXPECT_EQ (o.width, 0);
    EXPECT_EQ (o.height, 0);
}

TEST_F (AccessoryPopupPlacing, WithoutArrowAndRoomEverywhereTheFirstPositionWins)
{
    const auto p = place (AccessoryPopup::Options());
    EXPECT_EQ (p.position, AccessoryPopup::leftTop);
    // Right of the anchor, top edges lined up but for the inset.
    EXPECT_EQ (p.bounds, juce::Rectangle<int> (450, 275, 100, 40));
    EXPECT_EQ (p.bodyBounds, juce::Rectangle<int> (0, 0, 100, 40));
    EXPECT_TRUE (p.indicatorBounds.isEmpty());
    EXPECT_EQ (p.backgroundColourId, 0x2000149);
    EXPECT_EQ (p.outlineColourId, 0x2000150);
    EXPECT_TRUE (p.onDesktop);
}

TEST_F (AccessoryPopupPlacing, WithTriangleArrowAWideBodyGoesBelowTheAnchor)
{
    // bw × (bh + 8) beats (bw + 8) × bh on the screen's visible area.
    const auto p = place (withPositions (AccessoryPopup::positionsAnywhere, 1));
    // Below, the arrow adds 8 to the height: 100 × 48 = 4800 pixels, against 108 × 40 = 4320
    // beside the anchor. Positions 0, 1, 2, 6, 7 and 8 share the larger area, and 0 is listed
    // first.
    EXPECT_EQ (p.position, AccessoryPopup::topLeft);
    // The arrow's middle is at 5 + 12 / 2 = 11 inside the popup and has to meet the anchor's
    // centre at 400, hence x = 400 - 11 = 389.
    EXPECT_EQ (p.bounds, juce::Rectangle<int> (389, 320, 100, 48));
    EXPECT_EQ (p.bodyBounds, juce::Rectangle<int> (0, 8, 100, 40));
    EXPECT_EQ (p.indicatorBounds, juce::Rectangle<int> (5, 0, 12, 8));
    // The seam is one pixel narrower than the arrow on each side. It starts in the arrow's last
    // row, y 7, and reaches 4 pixels into the body, which begins at y 8.
    EXPECT_EQ (p.seamBounds, juce::Rectangle<int> (6, 7, 10, 5));
    EXPECT_EQ (p.indicatorKind, 1);
}

TEST_F (AccessoryPopupPlacing, AtTheRightScreenEdgeTheFirstPositionThatFitsWins)
{
    // To the right the popup would span x 800 to 900, outside the window in both rounds but
    // outside the screen only in the first. So the window's edge alone is enough to rule out 11,
    // 10 and 9, and 3 is next, spanning 660 to 760.
    anchor.setBounds (760, 280, 40, 40);
    for (const auto screen : { juce::Rectangle<int> (0, 0, 800, 600), juce::Rectangle<int> (0, 0, 1920, 1080) })
    {
        const auto p = place (withPositions (AccessoryPopup::positionsBeside), screen);
        EXPECT_EQ (p.position, AccessoryPopup::rightTop) << screen.toString();
        EXPECT_EQ (p.bounds, juce::Rectangle<int> (660, 275, 100, 40)) << screen.toString();
    }
}

TEST_F (AccessoryPopupPlacing, MoreOfThePopupOnTheScreenWins)
{
    // The window reaches past the screen's right edge: nothing fits either,
    // and the position that shows more of the popup wins.
    window.setBounds (0, 0, 2000, 600);
    // To the right the popup would start at 1890 and show 30 of its 100 pixels before the screen
    // ends at 1920. To the left it spans 1750 to 1850 and shows completely.
    anchor.setBounds (1850, 280, 40, 40);
    const auto p = place (withPositions (AccessoryPopup::positionsBeside), { 0, 0, 1920, 1080 });
    EXPECT_EQ (p.position, AccessoryPopup::rightTop);
}

TEST_F (AccessoryPopupPlacing, InsideTheTopLevelWindowBeatsStickingOutOfIt)
{
    // The popup lives in a panel on the left of a top-level component; both
    // placements stick out of the panel but only one out of the top level.
    juce::Component top;
    top.setBounds (0, 0, 800, 600);
    window.setBounds (0, 0, 300, 600);
    top.addAndMakeVisible (window);
    // Position 11 spans x 80 to 180, position 3 spans -60 to 40. As 3 is listed first, list order
    // alone would have chosen it.
    anchor.setBounds (40, 280, 40, 40);
    content.setSize (100, 40);

    const auto p = place (withPositions ({ 3, 11 }), { 0, 0, 1920, 1080 });
    EXPECT_EQ (p.position, AccessoryPopup::leftTop); // 3 would start at x = -60
}

TEST_F (AccessoryPopupPlacing, TriangleArrowTipTouchesTheAnchorPlusMargin)
{
    // The margin pushes the whole popup away, arrow included: the top is at 320 + 4 = 324. Across,
    // the arrow's middle is at 44 + 6 = 50 in the popup, which puts the popup at x 350.
    auto o = withPositions ({ AccessoryPopup::topCentre }, 1);
    o.margin = 4;
    const auto p = place (o);
    EXPECT_EQ (p.position, AccessoryPopup::topCentre);
    EXPECT_EQ (p.bounds.getHeight(), 48);
    EXPECT_EQ (p.bodyBounds, juce::Rectangle<int> (0, 8, 100, 40));
    EXPECT_EQ (p.bounds.getY(), 320 + 4);
    EXPECT_EQ (p.bounds.getX() + p.indicatorBounds.getCentreX(), 400);
}

TEST_F (AccessoryPopupPlacing, WithoutArrowTopLeftLinesUpWithTheAnchorsLeftEdge)
{
    const auto p = place (withPositions ({ AccessoryPopup::topLeft }));
    EXPECT_EQ (p.bounds, juce::Rectangle<int> (350 - 5, 320, 100, 40));
}

TEST_F (AccessoryPopupPlacing, ArrowTipTargetsTheFacingEdgeForEveryPosition)
{
    const juce::Rectangle<int> a (350, 280, 100, 40);
    for (int position = 0; position < 12; ++position)
    {
        // Just the offset that runs along the anchor's edge has an effect: x below and above, y on
        // the left and right. The expectations across that edge hold without the other offset, so
        // the tip keeps touching the anchor.
        auto o = withPositions ({ position }, 1);
        o.xOffset = 3;
        o.yOffset = -2;
        const auto p = place (o);
        // The arrow's box is relative to the popup. Adding the popup's position brings it into
        // window coordinates, where it can be compared with the anchor.
        const auto box = p.indicatorBounds + p.bounds.getPosition();
        const int side = position / 3;

        SCOPED_TRACE (position);
        // The arrow makes the popup 8 pixels deeper in the direction it points: in height for
        // sides 0 and 2, in width for 1 and 3.
        EXPECT_EQ (p.bounds.getWidth(), side % 2 == 0 ? 100 : 108);
        EXPECT_EQ (p.bounds.getHeight(), side % 2 == 0 ? 48 : 40);

        switch (side)
        {
            case 0: // below the anchor, tip up
                EXPECT_EQ (box.getY(), a.getBottom());
                EXPECT_EQ (box.getCentreX(), a.getCentreX() + 3);
                EXPECT_EQ (p.bodyBounds.getPosition(), juce::Point<int> (0, 8));
                break;
            case 1: // left of the anchor, tip right
                EXPECT_EQ (box.getRight(), a.getX());
                EXPECT_EQ (box.getCentreY(), a.getCentreY() - 2);
                EXPECT_EQ (p.bodyBounds.getPosition(), juce::Point<int> (0, 0));
                break;
            case 2: // above, tip down
                EXPECT_EQ (box.getBottom(), a.getY());
                EXPECT_EQ (box.getCentreX(), a.getCentreX() + 3);
                EXPECT_EQ (p.bodyBounds.getPosition(), juce::Point<int> (0, 0));
                break;
            default: // right of, tip left
                EXPECT_EQ (box.getX(), a.getRight());
                EXPECT_EQ (box.getCentreY(), a.getCentreY() - 2);
                EXPECT_EQ (p.bodyBounds.getPosition(), juce::Point<int> (8, 0));
                break;
        }
    }
}

TEST_F (AccessoryPopupPlacing, ArrowBoxesSitWhereThePositionSays)
{
    // Along a 100-pixel edge the 12-pixel arrow starts at the inset 5, in the middle at (100 - 12)
    // / 2 = 44, or at 100 - 12 - 5 = 83. Along a 40-pixel edge the places are 5, 14 and 23. The
    // numbers run left to right below the anchor and top to bottom on its left, then right to left
    // above it and bottom to top on its right.
    struct Case
    {
        int position;
        juce::Rectangle<int> box;
    };
    // Body 100 × 40, inset 5; boxes inside the popup.
    const Case cases[] = {
        { 0, { 5, 0, 12, 8 } },    { 1, { 44, 0, 12, 8 } },   { 2, { 83, 0, 12, 8 } },  { 3, { 100, 5, 8, 12 } },
        { 4, { 100, 14, 8, 12 } }, { 5, { 100, 23, 8, 12 } }, { 6, { 83, 40, 12, 8 } }, { 7, { 44, 40, 12, 8 } },
        { 8, { 5, 40, 12, 8 } },   { 9, { 0, 23, 8, 12 } },   { 10, { 0, 14, 8, 12 } }, { 11, { 0, 5, 8, 12 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (place (withPositions ({ c.position }, 1)).indicatorBounds, c.box) << c.position;
}

TEST_F (AccessoryPopupPlacing, ZeroSizeContentGivesThePopupOfTheArrowAlone)
{
    content.setSize (0, 0);
    const auto below = place (withPositions ({ AccessoryPopup::topCentre }, 1));
    EXPECT_EQ (below.bounds.getWidth(), 12);
    EXPECT_EQ (below.bounds.getHeight(), 8);
    EXPECT_TRUE (below.bodyBounds.isEmpty());

    // Without a body, 12 × 8 and 8 × 12 cover the same area, so the size no longer favours a place
    // below the anchor and the first in the list, 11, wins.
    const auto any = place (withPositions (AccessoryPopup::positionsAnywhere, 1));
    EXPECT_EQ (any.position, AccessoryPopup::leftTop);
    EXPECT_EQ (any.bounds.getWidth(), 8);
    EXPECT_EQ (any.bounds.getHeight(), 12);
}

TEST_F (AccessoryPopupPlacing, NothingToPlaceGivesAnEmptyPlacementAndAddsNoContent)
{
    // Indicator kind 0 has no arrow and the content has no size, so nothing is left to show. The
    // content must then stay without a parent.
    content.setSize (0, 0);
    const auto p = place (AccessoryPopup::Options());
    EXPECT_TRUE (p.bounds.isEmpty());
    EXPECT_TRUE (p.outline.isEmpty());
    EXPECT_EQ (content.getParentComponent(), nullptr);
}

TEST_F (AccessoryPopupPlacing, OptionSizesOverrideTheContentsSize)
{
    auto o = withPositions ({ AccessoryPopup::leftTop });
    // Both sizes differ from the content's own 100 × 40. layoutAround() also makes the content a
    // child of the popup, stretches it over the body and shows it.
    o.width = 150;
    o.height = 70;
    const auto p = place (o);
    EXPECT_EQ (p.bounds.getWidth(), 150);
    EXPECT_EQ (p.bounds.getHeight(), 70);
    EXPECT_EQ (content.getParentComponent(), popup.get());
    EXPECT_EQ (content.getBounds(), juce::Rectangle<int> (0, 0, 150, 70));
    EXPECT_TRUE (content.isVisible());
}

TEST_F (AccessoryPopupPlacing, TiesKeepTheEarlierPositionUnlessCentredIsPreferred)
{
    // Position 3 spans x 0 to 100 and position 11 spans 140 to 240. Both fit completely, so list
    // order decides, and repeated entries change nothing.
    anchor.setBounds (100, 280, 40, 40);
    EXPECT_EQ (place (withPositions ({ 3, 11 })).position, 3);
    EXPECT_EQ (place (withPositions ({ 11, 3 })).position, 11);
    EXPECT_EQ (place (withPositions ({ 3, 3, 11, 11 })).position, 3);

    auto centred = withPositions ({ 3, 11 });
    // The popup centres would be at x 50 and 190 and the window's centre is at 400, so 11 wins
    // although 3 is listed first.
    centred.preferCentred = true;
    EXPECT_EQ (place (centred).position, 11); // right of the anchor is nearer the centre
}

TEST_F (AccessoryPopupPlacing, ASinglePositionIsUsedEvenWhenItDoesNotFit)
{
    // The popup starts at x 800, right where the screen ends, so none of it shows. With one
    // position in the list there is no alternative to fall back on.
    anchor.setBounds (760, 280, 40, 40);
    const auto p = place (withPositions ({ AccessoryPopup::leftTop }), { 0, 0, 800, 600 });
    EXPECT_EQ (p.position, AccessoryPopup::leftTop);
    EXPECT_EQ (p.bounds.getX(), 800);
}

TEST_F (AccessoryPopupPlacing, AnchorInANestedComponentIsConvertedToTheWindow)
{
    juce::Component panel;
    window.addAndMakeVisible (panel);
    panel.setBounds (200, 100, 300, 300);
    // A JUCE component has one parent, so this takes the anchor out of the window. Its place there
    // becomes (200 + 10, 100 + 20) = (210, 120), with the bottom edge at 160.
    panel.addAndMakeVisible (anchor);
    anchor.setBounds (10, 20, 100, 40);
    const auto p = place (withPositions ({ AccessoryPopup::topLeft }));
    EXPECT_EQ (p.bounds.getPosition(), juce::Point<int> (210 - 5, 160));
}

TEST_F (AccessoryPopupPlacing, PaintsBodyAndArrowInThePopupColours)
{
    looktest::DefaultLookAndFeel scoped;
    scoped.lf.setColour (ColourIds::popupBackground, juce::Colour (0xFF205080u));
    scoped.lf.setColour (ColourIds::popupOutline, juce::Colour (0xFFFF0000u));

    // The body gets its size from the options, so the empty content covers none of the pixels
    // checked below.
    content.setSize (0, 0);
    auto o = withPositions ({ AccessoryPopup::topCentre }, 1);
    o.width = 100;
    o.height = 40;
    const auto p = place (o);
    popup->setBounds (p.bounds);
    const auto image = looktest::paint (*popup);

    // In the 100 × 48 image the arrow fills x 44 to 56 above y 8 and the body lies below it. The
    // first two points are the middle of the body and a point inside the arrow.
    EXPECT_TRUE (looktest::near (image.getPixelAt (50, 28), juce::Colour (0xFF205080u)));
    EXPECT_TRUE (looktest::near (image.getPixelAt (50, 5), juce::Colour (0xFF205080u)));
    EXPECT_EQ (image.getPixelAt (10, 3).getAlpha(), 0); // beside the arrow
    EXPECT_GT (image.getPixelAt (50, 47).getRed(), 100); // the outline along the bottom
    EXPECT_GT (image.getPixelAt (30, 8).getRed(), 100); // and the top edge of the body
    // The seam covers x 45 to 55 from y 7 down, which interrupts the outline there. The
    // background's own red is 0x20 = 32, below the limit of 60.
    EXPECT_LT (image.getPixelAt (50, 8).getRed(), 60); // but not across the seam
}

TEST (TriangleAccessoryPopupIndicator, BoxesSeamsAndPathsPerSide)
{
    struct Case
    {
        int position;
        juce::Rectangle<int> box, seam;
        juce::Point<float> tipInside; // just inside the rounded tip
        juce::Point<float> baseInside;
    };
    // One position per side, the middle one. Each seam overlaps the arrow's base by 1 pixel and
    // reaches 4 pixels past it into the body: for position 4 the base is at x 0 and the seam runs
    // from -4 to 1.
    const Case cases[] = {
        { 1, { 0, 0, 12, 8 }, { 1, 7, 10, 5 }, { 6.0f, 1.5f }, { 6.0f, 7.5f } },
        { 4, { 0, 0, 8, 12 }, { -4, 0, 5, 10 }, { 6.5f, 6.0f }, { 0.5f, 6.0f } },
        { 7, { 0, 0, 12, 8 }, { 1, -4, 10, 5 }, { 6.0f, 6.5f }, { 6.0f, 0.5f } },
        { 10, { 0, 0, 8, 12 }, { 7, 1, 5, 10 }, { 1.5f, 6.0f }, { 7.5f, 6.0f } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.position);
        const TriangleAccessoryPopupIndicator indicator (c.position);
        EXPECT_EQ (indicator.getSide(), c.position / 3);
        EXPECT_EQ (indicator.getBounds(), c.box);
        EXPECT_EQ (indicator.getSeamBounds(), c.seam);

        const auto path = indicator.getPath();
        EXPECT_TRUE (c.box.toFloat().contains (path.getBounds()));
        // Two points, one near the tip and one near the base, show which way the triangle points
        // as well as that it is filled.
        EXPECT_TRUE (path.contains (c.tipInside));
        EXPECT_TRUE (path.contains (c.baseInside));
        // The corners of the box's outer edge lie outside the triangle.
        EXPECT_FALSE (path.contains (c.box.toFloat().getTopLeft() + juce::Point<float> (0.5f, 0.5f))
                      && path.contains (c.box.toFloat().getBottomRight() - juce::Point<float> (0.5f, 0.5f)));
    }

    // The base class by itself stands for no arrow: its box, seam and path are all empty.
    const AccessoryPopupIndicator none;
    EXPECT_TRUE (none.getBounds().isEmpty());
    EXPECT_TRUE (none.getSeamBounds().isEmpty());
    EXPECT_TRUE (none.getPath().isEmpty());
}
