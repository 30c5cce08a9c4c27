/*
 * Checks a status bar without the rest of the application: what it shows for status messages, a
 * selected row count, a loaded sound and a clip model, and where it places its parts. The
 * StatusBar tests build a StatusBarRig, which joins a loader and a database to a fake selection,
 * then change an input and read the labels, icon and button back. Input arrives by direct call, by
 * synchronous change message, or through a broadcaster or a posted click whose effect needs the
 * message loop to run. The last test works on the SyncIcon spinner alone.
 */
#include "app/status/StatusBar.h"
#include "core/StatusBroadcaster.h"
#include "core/StatusHandler.h"
#include "core/TimeText.h"
#include "database/store/VeskDatabase.h"
#include "playback/VeskSoundLoader.h"
#include "support/TestSupport.h"
#include "ui/look/IconImage.h"

#include <gtest/gtest.h>

using orvanta::test::pumpUntil;

namespace
{
// Changing rows notifies nobody. A test has to send a message through changed, or refresh the bar,
// before it reads the count label.
struct FakeSelection : StatusBar::Selection
{
    int getSelectedRowCount() const override { return rows; }
    juce::ChangeBroadcaster* getSelectionBroadcaster() override { return &changed; }
    int rows = 0;
    juce::ChangeBroadcaster changed;
};

// A status source that counts its retries.
struct CountingSource : StatusBroadcaster
{
    void tryAgain() override { ++retries; }
    int retries = 0;
};

// The bar is constructed from the loader, the database and the selection, so it is declared after
// them and destroyed before them. Keep it the last member.
struct StatusBarRig
{
    StatusBarRig()
    {
        // Reads the flag at the time of the call, so a test may set offline after construction.
        // The lambda captures this, so a rig must not be copied or moved.
        bar.isOffline = [this] { return offline; };
        bar.setBounds (0, 0, 1584, 32);
    }

    // Describes a sound to the loader by properties alone, with no file path and no audio. Because
    // nothing is really loaded, soundLoaded is set by hand, and the bar is told to refresh once
    // both are in place.
    void loadSound (int bitDepth, int sampleRate, double seconds)
    {
        VeskSound sound;
        sound.setProperty ("veskUUID", "u-1");
        sound.setProperty ("bitDepth", bitDepth);
        sound.setProperty ("sampleRate", sampleRate);
        sound.setProperty ("durationSeconds", seconds);
        loader.updateCurrentSound (sound);
        loader.soundLoaded = true;
        bar.refresh();
    }

    VeskSoundLoader loader;
    VeskDatabase database;
    FakeSelection selection;
    bool offline = false;
    StatusBar bar { loader, database, selection };
};
} // namespace

TEST (StatusBar, StartsUpToDateWithEmptyTexts)
{
    StatusBarRig r;
    EXPECT_EQ (r.bar.getSyncState(), StatusBar::upToDate);
    EXPECT_EQ (r.bar.getSyncLabel().getText(), "Everything is up to date");
    EXPECT_FALSE (r.bar.getTryAgainButton().isVisible());
    EXPECT_EQ (r.bar.getFileInfoLabel().getText(), "");
    EXPECT_EQ (r.bar.getSelectionCountLabel().getText(), "");
}

// A fresh rig per row keeps one state from leaking into the next. The message text "ignored" must
// not reach the label, and connectionLost appears twice to show that the offline answer changes
// the text but not the paused state. The last row passes a bare number as the type and expects the
// up-to-date state.
TEST (StatusBar, EachStatusTypeGivesItsSyncStateAndText)
{
    struct Case
    {
        StatusMessage::Type type;
        bool offline;
        int state;
        const char* text;
        bool spinning, tryAgain;
    };
    using T = StatusMessage::Type;
    const Case cases[] = {
        { T::syncing, false, StatusBar::syncing, "Syncing your collections", true, false },
        { T::syncFinished, false, StatusBar::upToDate, "Everything is up to date", false, false },
        { T::idle, false, StatusBar::upToDate, "Everything is up to date", false, false },
        { T::syncError, false, StatusBar::failed, "Some of your content failed to sync", false, true },
        { T::connectionLost, true, StatusBar::paused, "Sync is paused while offline", false, false },
        { T::connectionLost, false, StatusBar::paused, "Sync is paused", false, false },
        { (T) 7, false, StatusBar::upToDate, "Everything is up to date", false, false },
    };
    for (const auto& c : cases)
    {
        StatusBarRig r;
        r.offline = c.offline;
        r.bar.setVisible (true);
        r.bar.statusChanged (nullptr, c.type, "ignored");
        SCOPED_TRACE (c.text);
        EXPECT_EQ (r.bar.getSyncState(), c.state);
        EXPECT_EQ (r.bar.getSyncLabel().getText(), c.text);
        EXPECT_EQ (r.bar.getSyncIcon().isSpinning(), c.spinning);
        EXPECT_EQ (r.bar.getTryAgainButton().isVisible(), c.tryAgain);
    }
}

// The click has to travel back to the source that reported the failure, which shows up as one
// retry. The source then fails with the same type and text, and that must show again instead of
// being dropped as a duplicate.
TEST (StatusBar, TryAgainAsksTheLastSourceAgainAndARepeatedFailureShowsAgain)
{
    StatusBarRig r;
    CountingSource source;
    source.addListener (&r.bar, true);
    source.sendStatus (StatusMessage::Type::syncError, "failed");
    ASSERT_TRUE (pumpUntil ([&] { return r.bar.getSyncState() == StatusBar::failed; }, 2000));

    r.bar.getTryAgainButton().triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return source.retries == 1; }, 2000));

    // Without this reset the state would still be failed, and the wait below would succeed before
    // the second message had any effect.
    r.bar.setSyncState (StatusBar::upToDate);
    source.sendStatus (StatusMessage::Type::syncError, "failed");
    EXPECT_TRUE (pumpUntil ([&] { return r.bar.getSyncState() == StatusBar::failed; }, 2000));
    // The source is declared after the rig and so is destroyed first; the link is cut while both
    // still exist.
    source.removeListener (&r.bar);
}

TEST (StatusBar, WithoutARememberedSourceTryAgainDoesNothing)
{
    StatusBarRig r;
    r.bar.setSyncState (StatusBar::failed);
    r.bar.getTryAgainButton().triggerClick();
    // triggerClick only posts the click, so the loop must run before the state can say anything
    // about how it was handled.
    orvanta::test::pumpFor (50);
    EXPECT_EQ (r.bar.getSyncState(), StatusBar::failed);
}

// The blank makes "1 item " seven characters long, the same as "2 items". No rows give an empty
// text, not "0 items".
TEST (StatusBar, TheSelectionCountNamesItemsInTheSingularWithATrailingBlank)
{
    StatusBarRig r;
    const std::pair<int, const char*> cases[] = { { 0, "" }, { 1, "1 item " }, { 2, "2 items" }, { 250, "250 items" } };
    for (auto [rows, text] : cases)
    {
        r.selection.rows = rows;
        // The synchronous form calls the listeners before it returns, so the label can be read
        // without running the loop.
        r.selection.changed.sendSynchronousChangeMessage();
        EXPECT_EQ (r.bar.getSelectionCountLabel().getText(), text);
    }
}

// The rate is shown in kHz with one decimal, so 48000 becomes 48.0 and 44100 becomes 44.1. The
// second load also shows that the new text replaces the old one.
TEST (StatusBar, TheFileTextGivesBitDepthRateAndLength)
{
    StatusBarRig r;
    r.loadSound (24, 48000, 5.5);
    EXPECT_EQ (r.bar.getFileInfoLabel().getText(), "24 bit 48.0 kHz  |  File Length: " + formatTimecodeShort (5.5));
    r.loadSound (16, 44100, 1.0);
    EXPECT_TRUE (r.bar.getFileInfoLabel().getText().startsWith ("16 bit 44.1 kHz  |  "));
}

TEST (StatusBar, TheLabelsAreAsWideAsTheirTextsAndTheCountIsCentred)
{
    StatusBarRig r;
    r.selection.rows = 3;
    r.loadSound (24, 48000, 5.5);
    auto& count = r.bar.getSelectionCountLabel();
    // The centre is 792; one pixel of tolerance covers the rounding of an odd label width to whole
    // pixels.
    EXPECT_NEAR (count.getBounds().getCentreX(), 1584 / 2, 1);
    EXPECT_GE (count.getWidth(), count.getFont().getStringWidthFloat (count.getText()));
    EXPECT_EQ (r.bar.getFileInfoLabel().getRight(), 1584 - 24);
    // The 20 pixel icon is centred in the 32 pixel height, (32 - 20) / 2 = 6. It ends at 27 + 20 =
    // 47, and the label starts 4 pixels later at 51.
    EXPECT_EQ (r.bar.getSyncIcon().getBounds(), juce::Rectangle<int> (27, 6, 20, 20));
    EXPECT_EQ (r.bar.getSyncLabel().getX(), 51);

    r.bar.setSyncState (StatusBar::failed);
    // The label's right edge is read after the state change, because the failed text has another
    // width and the button follows it. Its top is (32 - 16) / 2 = 8.
    EXPECT_EQ (r.bar.getTryAgainButton().getBounds(), juce::Rectangle<int> (r.bar.getSyncLabel().getRight() + 4, 8, 58, 16));
}

// The properties are set after the model is attached and without a refresh, so the bar has to
// follow the tree's changes by itself. The length is end minus start, 3.5 - 1.0 = 2.5 seconds.
TEST (StatusBar, AClipModelAppendsTheSelectedLength)
{
    StatusBarRig r;
    r.loadSound (24, 48000, 5.5);
    juce::ValueTree clip ("Clip");
    r.bar.setClipModel (clip);
    clip.setProperty ("selection_start", 1.0, nullptr);
    clip.setProperty ("selection_end", 3.5, nullptr);
    clip.setProperty ("selection_valid", true, nullptr);
    EXPECT_TRUE (r.bar.getFileInfoLabel().getText().endsWith ("  |  Selected: " + formatTimecodeShort (2.5)));
}

// The expected width is 0.35 of the icon's, 20 * 0.35 = 7. A quarter turn keeps the spinner's box
// parallel to the axes, so its bounds can be measured directly; at 45 degrees the bounding box of
// a square would be about 1.41 times as wide.
TEST (SyncIcon, TheSpinnerTurnsAboutTheIconsCentreAtAThirdOfItsWidth)
{
    SyncIcon icon;
    icon.setBounds (0, 0, 20, 20);
    icon.setVisible (true);
    icon.setSpinnerAngle (juce::MathConstants<double>::halfPi);
    const auto spinner = IconImage ("icons/Syncing_Spinner_Icon.svg").createCopy();
    ASSERT_NE (spinner, nullptr);
    const auto source = spinner->getDrawableBounds();
    const auto placed = source.transformedBy (icon.getSpinnerTransform());
    EXPECT_NEAR (placed.getCentreX(), 10.0f, 0.01f);
    EXPECT_NEAR (placed.getCentreY(), 10.0f, 0.01f);
    EXPECT_NEAR (placed.getWidth(), 7.0f, 0.01f);

    icon.setVisible (false);
    icon.setSpinnerAngle (0.0);
    EXPECT_EQ (source.transformedBy (icon.getSpinnerTransform()), placed) << "a hidden icon is left as it was";
}
