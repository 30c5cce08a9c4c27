/*
 * Checks a scrolling view that lays a fade over its bottom edge while content remains below.
 * Scrolling, resizing the view and resizing the content must each bring the fade up to date. The
 * fade is hidden when the content fits, and otherwise its alpha follows the distance left to the
 * end.
 */
#include "ui/look/ViewportWithFade.h"

#include <gtest/gtest.h>

namespace
{
struct ViewportWithFadeScrolling : ::testing::Test
{
    ViewportWithFadeScrolling()
    {
        view.setSize (200, 100);
        // Content of 300 in a view of 100 leaves a scroll range of 0 to 200, on which the
        // positions in the tests rest.
        view.getContentComponent().setSize (180, 300);
    }

    bool fadeShown() { return view.getFade().isVisible(); }
    float fadeAlpha() { return view.getFade().getAlpha(); }

    ViewportWithFade view;
};
} // namespace

TEST (ViewportWithFade, SetsUpViewportAndFade)
{
    ViewportWithFade view;
    auto& fade = view.getFade();
    EXPECT_EQ (fade.side, 3);
    EXPECT_FLOAT_EQ (fade.alpha, 1.0f);
    EXPECT_EQ (fade.colourId, 0x2000052);
    EXPECT_EQ (fade.cornerRadius, 4);
    bool self = true, children = true;
    fade.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);

    auto& viewport = view.getViewport();
    EXPECT_EQ (viewport.getViewedComponent(), &view.getContentComponent());
    EXPECT_TRUE (viewport.isVerticalScrollBarShown());
    EXPECT_FALSE (viewport.isHorizontalScrollBarShown());
    EXPECT_EQ (view.getIndexOfChildComponent (&viewport), 0);
    // Later children are painted on top, so the fade must come after the viewport to cover the
    // content. It lets clicks through for the same reason.
    EXPECT_EQ (view.getIndexOfChildComponent (&fade), 1);
    EXPECT_FALSE (fade.isVisible()); // nothing to scroll yet
}

TEST (ViewportWithFade, FadeBandIsAtMostThirtyPixelsAlongTheBottom)
{
    ViewportWithFade view;
    view.setSize (200, 100);
    EXPECT_EQ (view.getViewport().getBounds(), juce::Rectangle<int> (0, 0, 200, 100));
    EXPECT_EQ (view.getFade().getBounds(), juce::Rectangle<int> (0, 70, 200, 30));
    view.setSize (200, 20);
    // A view lower than 30 pixels is covered completely; the band does not start above the top
    // edge.
    EXPECT_EQ (view.getFade().getBounds(), juce::Rectangle<int> (0, 0, 200, 20));
}

TEST_F (ViewportWithFadeScrolling, ShortContentShowsNoFade)
{
    view.getContentComponent().setSize (180, 60);
    EXPECT_FALSE (fadeShown());
}

TEST_F (ViewportWithFadeScrolling, FadeThinsOutOverTheLastThirtyPixels)
{
    struct Case
    {
        int y;
        // Alpha is the distance to the end divided by 30, at most 1: at y = 185 there are 15
        // pixels left, so 0.5, and at 194 there are 6, so 0.2.
        float alpha;
    };
    // 300 of content in a 100 high view: the end lies at y = 200.
    for (const auto& c : { Case { 0, 1.0f }, Case { 150, 1.0f }, Case { 170, 1.0f }, Case { 185, 0.5f }, Case { 200, 0.0f }, Case { 194, 0.2f } })
    {
        view.setViewPosition ({ 0, c.y });
        EXPECT_EQ (view.getViewPosition().y, c.y);
        // Even at the very end the fade stays visible and merely has alpha 0. Hiding it is for
        // content that fits.
        EXPECT_TRUE (fadeShown()) << c.y;
        EXPECT_NEAR (fadeAlpha(), c.alpha, 0.01f) << c.y;
    }
}

TEST_F (ViewportWithFadeScrolling, FadeComesBackAfterAJumpFromTheEnd)
{
    view.setViewPosition ({ 0, 200 });
    EXPECT_NEAR (fadeAlpha(), 0.0f, 0.01f);
    view.setViewPosition ({ 0, 0 });
    EXPECT_TRUE (fadeShown());
    EXPECT_NEAR (fadeAlpha(), 1.0f, 0.01f);
}

TEST_F (ViewportWithFadeScrolling, ResizingTheContentUpdatesTheFade)
{
    view.setViewPosition ({ 0, 200 });
    EXPECT_NEAR (fadeAlpha(), 0.0f, 0.01f);
    view.getContentComponent().setSize (180, 500); // much more below now
    // The position stays at 200, so 500 - 200 - 100 = 200 pixels are left, far more than 30.
    EXPECT_NEAR (fadeAlpha(), 1.0f, 0.01f);
    view.getContentComponent().setSize (180, 80);
    EXPECT_FALSE (fadeShown());
}

TEST_F (ViewportWithFadeScrolling, VisibleAreaChangesReachTheCallback)
{
    std::vector<juce::Rectangle<int>> areas;
    view.getViewport().onVisibleAreaChanged = [&] (juce::Rectangle<int> r) { areas.push_back (r); };
    view.setViewPosition ({ 0, 40 });
    // Stops the test here, because back() on an empty vector is undefined.
    ASSERT_FALSE (areas.empty());
    // Scrolling may report more than one area; the last one has to hold the final position.
    EXPECT_EQ (areas.back().getY(), 40);
}
