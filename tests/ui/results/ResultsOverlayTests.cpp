// The empty-results overlay, the status-icon painter and the window drag area.

#include "cloud/account/VeskAuth.h"
#include "ui/look/MainLookAndFeel.h"
#include "ui/results/NoResultsComponent.h"
#include "ui/results/ResultsIconPainter.h"

#include <gtest/gtest.h>

namespace
{
// Checks the wording, layout and button of the empty-results overlay, and the pixels drawn by the
// icon painter. Each Wording row pairs a source and an online state with three expected texts; the
// test sets the shared VeskAuth status, gives the overlay the source id and reads its labels back.
// That status outlives the overlay, so it is set to 0 again at the end. The painter draws into
// small transparent images whose pixels are then inspected.
struct Wording
{
    const char* sourceId;
    bool online;
    const char* title;
    const char* text;
    const char* button;
};

int countPixelsNotOf (const juce::Image& image, juce::Colour background)
{
    int n = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            n += image.getPixelAt (x, y) != background ? 1 : 0;
    return n;
}
} // namespace

TEST (NoResultsComponent, WordingFollowsTheSourceAndTheOfflineMode)
{
    // The local source reads the same online and offline, while the other sources switch to the
    // offline wording. The button text follows the source alone.
    const Wording cases[] = {
        { "localDatabaseSource", false, "No Sounds in this Collection yet!", "You can drag & drop or import sounds to add them to this Collection.",
          "Back to all Collections" },
        { "localDatabaseSource", true, "No Sounds in this Collection yet!", "You can drag & drop or import sounds to add them to this Collection.",
          "Back to all Collections" },
        { "allSources", true, "No Search Results found", "Please try different keywords or remove search filters.", "Remove All Filters" },
        { "allSources", false, "(Offline Mode)", "Please reconnect to search cloud libraries.", "Remove All Filters" },
        { "qfn", false, "(Offline Mode)", "Please reconnect to search cloud libraries.", "Remove All Filters" },
    };

    NoResultsComponent overlay;
    for (const auto& c : cases)
    {
        // The status goes first, so it is already in place when the overlay receives its source.
        VeskAuth::getInstance()->setStatus (c.online ? VeskAuth::signedIn : 0);
        overlay.setSourceId (c.sourceId);
        SCOPED_TRACE (juce::String (c.sourceId) + (c.online ? " online" : " offline"));
        EXPECT_EQ (overlay.titleLabel.getText(), c.title);
        EXPECT_EQ (overlay.textLabel.getText(), c.text);
        EXPECT_EQ (overlay.button.getButtonText(), c.button);
    }
    VeskAuth::getInstance()->setStatus (0);
}

TEST (NoResultsComponent, TheBlockIsCentredAndTheButtonCallsBack)
{
    MainLookAndFeel laf;
    NoResultsComponent overlay;
    overlay.setLookAndFeel (&laf);
    overlay.setBounds (0, 0, 400, 197);
    // The block is exactly 197 px high, ending with the button at 173 + 24, so it starts at 0. The
    // icon's x is (400 - 87) / 2 = 156.5, cut to 156.
    EXPECT_EQ (overlay.icon.getBounds(), juce::Rectangle<int> (156, 0, 87, 87));
    EXPECT_EQ (overlay.titleLabel.getY(), 105);
    EXPECT_EQ (overlay.textLabel.getY(), 133);
    EXPECT_EQ (overlay.button.getY(), 173);
    EXPECT_EQ (overlay.button.getHeight(), 24);
    // Centred: equal room on both sides (within the rounding of an odd width).
    EXPECT_LE (std::abs (overlay.button.getX() - (400 - overlay.button.getRight())), 1);

    // A smaller overlay: the block overflows equally above and below.
    overlay.setBounds (0, 0, 400, 97);
    // (97 - 197) / 2 = -50.
    EXPECT_EQ (overlay.icon.getY(), -50);

    int clicks = 0;
    overlay.onButtonClicked = [&clicks] { ++clicks; };
    overlay.button.triggerClick();
    // triggerClick only posts the click, so the message loop has to run before the callback can be
    // counted.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (clicks, 1);
    overlay.setLookAndFeel (nullptr);
}

TEST (ResultsIconPainter, UnknownTypesDrawNothingAndStarsTakeTheCurrentColour)
{
    auto* painter = ResultsIconPainter::getInstance();
    EXPECT_EQ (painter, ResultsIconPainter::getInstance());

    for (auto type : { 7, 12, -1, 100 })
    {
        juce::Image image (juce::Image::ARGB, 20, 20, true);
        juce::Graphics g (image);
        painter->paintIcon (g, type, { 0.0f, 0.0f, 20.0f, 20.0f });
        EXPECT_EQ (countPixelsNotOf (image, juce::Colours::transparentBlack), 0) << type;
    }

    ASSERT_TRUE (painter->iconsLoaded);
    ASSERT_FALSE (painter->starFilled.isEmpty());
    // Two colours are needed, since a star with a fixed colour of its own could still pass with
    // one.
    for (auto colour : { juce::Colours::red, juce::Colours::blue })
    {
        juce::Image image (juce::Image::ARGB, 20, 20, true);
        juce::Graphics g (image);
        g.setColour (colour);
        painter->paintIcon (g, ResultsIconPainter::FavouriteFilled, { 0.0f, 0.0f, 20.0f, 20.0f });
        // The centre lies inside the solid star, away from blended edges, so the colour must match
        // exactly.
        EXPECT_EQ (image.getPixelAt (10, 10), colour);
    }
}
