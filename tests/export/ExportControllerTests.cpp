/*
 * Drives a real ExportController, sound loader and spotting object through exports to a folder and
 * to workstations, and checks what listeners, disk and dialogs see. A typical test loads a
 * generated WAV through the fixture, picks a destination, sends, then pumps the message loop until
 * Recorder holds a terminal event. Workstation tests hold a machine-wide lock, because their
 * windows are visible to other processes on the display. Cloud tests take their audio from a local
 * HTTP service. Options and the export target persist between calls, so the order of the setters
 * before a send matters.
 */
#include "export/ExportTestSupport.h"

#include "../cloud/ServiceStandIn.h"
#include "core/OptionKeys.h"
#include "core/Options.h"
#include "core/ResourceUtilities.h"
#include "core/VeskConstants.h"
#include "export/ExportController.h"
#include "export/VeskSpotting.h"
#include "platform/windowmsg/SpotPeerProcess.h"
#include "platform/windowmsg/WindowMessages.h"
#include "playback/URLSoundLoader.h"
#include "playback/VeskSoundLoader.h"

#include "support/DisplayTest.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace orvanta::test
{
namespace
{
struct Hooks : VeskSoundLoader::MainComponentHooks
{
    bool getSumToMono() const override { return false; }
};

// Reports a scan in progress whenever asked, so the controller has something to pause. The two
// counters let a test check that a pause is matched by a resume on success, failure and cancel.
struct FakeWatcher : ScanPauser
{
    bool isScanning() const override { return true; }
    void pauseScanning() override { ++pauses; }
    void resumeScanning() override { ++resumes; }
    int pauses = 0, resumes = 0;
};

// Every listener call as one line, in order.
struct Recorder : ExportController::Listener
{
    void exportRequested (const juce::String& d) override { events.add ("requested " + d); }
    void exportStarted (bool downloading) override { events.add (downloading ? "started download" : "started file"); }
    // Both arrays grow together, so index i in one belongs to index i in the other. The cloud test
    // relies on that to compare total progress with download progress.
    void exportProgressUpdated (float total, float download) override
    {
        totals.add (total);
        downloads.add (download);
    }
    void exportFailedWithError (int error, int code) override { events.add ("failed " + juce::String (error) + " " + juce::String (code)); }
    void exportCompleted (juce::Array<juce::File> files) override
    {
        events.add ("completed");
        // Remembers the last total seen at the moment of completion, so a completion that arrives
        // before progress reaches 1.0 can be told apart. It is -1 when no progress was reported at
        // all.
        completedAfter = totals.isEmpty() ? -1.0f : totals.getLast();
        exported = files;
    }
    void soundWillBeExported (bool fromDownload) override { events.add (fromDownload ? "will export download" : "will export file"); }
    void exportCanceled() override { events.add ("canceled"); }

    // True once a completed, canceled or failed line exists anywhere in the history. Failure is
    // matched by prefix because two numbers follow the word. A test that sends again must clear
    // events first, or the old ending satisfies the next wait at once.
    bool ended() const
    {
        for (const auto& e : events)
            if (e == "completed" || e == "canceled" || e.startsWith ("failed"))
                return true;
        return false;
    }

    juce::StringArray events;
    juce::Array<float> totals, downloads;
    // Stays at -2 when completion never came, which differs from the -1 of a completion without
    // progress.
    float completedAfter = -2.0f;
    juce::Array<juce::File> exported;
};

// A running REAPER with a saved project: its window (the test peer), the
// project-path file naming a fresh folder, and empty spot folders.
struct ReaperSession
{
    ReaperSession()
    {
        VeskSpotting::getReaperProjectPathFile().getParentDirectory().createDirectory();
        VeskSpotting::getReaperProjectPathFile().replaceWithText (project.getFullPathName());
        VeskSpotting::clearSpotFolders();
    }
    // Runs before the members are destroyed, so the path file is gone while the lock is still
    // held.
    ~ReaperSession() { VeskSpotting::getReaperProjectPathFile().deleteFile(); }

    // Members are built in declaration order and destroyed in reverse: the lock is taken before
    // the peer's window appears and released after the peer is gone. Moving it below the peer
    // would let two test processes show workstation windows at the same time.
    ScopedMachineLock lock { "daw-windows" };
    SpotPeerProcess peer { { "--window", "REAPERwnd", "REAPER" } };
    juce::File project = makeTempFolder ("reaperproject");
};

// Holds the real loader, the fake watcher and the recorder around one controller. Dialogs and
// reveals go into arrays instead of onto the screen, so tests can compare them as plain data.
class ExportControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The preview lock file of this process only.
        const auto tmp = testHome().getChildFile ("tmp");
        tmp.createDirectory();
        ::setenv ("TMPDIR", tmp.getFullPathName().toRawUTF8(), 1);

        library = makeTempFolder ("library");
        out = makeTempFolder ("out");
        loader.setMainComponentHooks (&hooks);
        // The controller receives plain pointers to fixture members, so these must outlive it.
        controller = std::make_unique<ExportController> (&loader, &spotting, &watcher);
        controller->addListener (&recorder);
        // Joins title, message and secondary button with bars, so one string comparison covers the
        // whole dialog.
        controller->setDialogFunction ([this] (const ExportController::Dialog& d) { dialogs.add (d.title + "|" + d.message + "|" + d.secondaryButton); });
        controller->setRevealFunction ([this] (const juce::File& f) { revealed.add (f); });
    }

    void TearDown() override
    {
        // The controller goes first: it still points at the loader, and its callbacks write into
        // dialogs and revealed, which are declared after it and would otherwise be destroyed
        // before it.
        controller.reset();
        loader.unloadCurrentSound();
    }

    // Writes a WAV of seconds times rate frames, so 0.5 s at 48000 Hz gives 24000, then loads it.
    // GoogleTest's ASSERT macros need a function returning void, so the checks sit in load() while
    // this one can return the sound.
    VeskSound loadLocal (const juce::String& name, double seconds, double rate = 48000, int channels = 2)
    {
        const auto file = writeTestWav (library.getChildFile (name), rate, channels, (juce::int64) (seconds * rate), channelLevel, 16);
        auto sound = makeSound (file, rate, channels, seconds);
        sound.setProperty ("veskUUID", "u-" + name);
        load (sound);
        return sound;
    }

    void load (const VeskSound& sound)
    {
        ASSERT_TRUE (loader.loadFile (sound, true));
        // The clip exists once enough has arrived; the copy is whole once no download writes.
        ASSERT_TRUE (pumpUntil ([this] { return loader.getCurrentClip() != nullptr && ! URLSoundLoader::getLockFile().exists(); }, 20000));
    }

    // send() takes no destination and works on the current target, so the target has to be set
    // first. It stays set after the export.
    void sendTo (const juce::String& destination)
    {
        controller->setExportTarget (destination);
        controller->send();
    }

    // Returns true for a failure or cancel as well as a completion, so callers still check which
    // event came. The extra pump delivers messages that were already queued when the ending
    // arrived, and does not change the result.
    bool waitForEnd (int ms = 60000)
    {
        const bool ok = pumpUntil ([this] { return recorder.ended(); }, ms);
        pumpPostedMessages();
        return ok;
    }

    // setExportPath applies to the current target, so swapping these two calls would store the
    // folder under whichever destination was selected before.
    void useFolder (const juce::String& destination, const juce::File& folder)
    {
        controller->setExportTarget (destination);
        controller->setExportPath (folder.getFullPathName());
    }

    Hooks hooks;
    VeskSoundLoader loader;
    VeskSpotting spotting;
    FakeWatcher watcher;
    Recorder recorder;
    std::unique_ptr<ExportController> controller;
    juce::StringArray dialogs;
    juce::Array<juce::File> revealed;
    juce::File library, out;
};
} // namespace

// Follows a plain local export from request to reveal: the exact event order, progress that never
// goes backwards, a single stereo output under the source's name, and a resumed watcher.
TEST_F (ExportControllerTest, TheLoadedFileRoadExportsRevealsAndResumesTheWatcher)
{
    loadLocal ("Door Slam.wav", 1.0);
    useFolder (Destinations::folderOnDisk, out);
    sendTo (Destinations::folderOnDisk);
    ASSERT_TRUE (waitForEnd());

    EXPECT_EQ (recorder.events, (juce::StringArray { "requested Folder on Disk", "started file", "will export file", "completed" }));
    EXPECT_EQ (recorder.completedAfter, 1.0f) << "completion only at 1.0";
    for (int i = 1; i < recorder.totals.size(); ++i)
        EXPECT_LE (recorder.totals[i - 1], recorder.totals[i]);
    ASSERT_EQ (recorder.exported.size(), 1);
    EXPECT_EQ (recorder.exported[0], out.getChildFile ("Door Slam.wav"));
    EXPECT_EQ (probe (recorder.exported[0]).channels(), 2);
    EXPECT_EQ (revealed, recorder.exported) << "focusFolderAfterExport is on by default";
    EXPECT_EQ (watcher.pauses, 1);
    EXPECT_GE (watcher.resumes, 1);
    EXPECT_TRUE (dialogs.isEmpty());
}

// The export folder already holds Rain.wav, the source itself, so the output must take the next
// free name, Rain(2).wav. The source is compared byte for byte before and after.
TEST_F (ExportControllerTest, ExportingIntoTheSoundsOwnFolderNeverTouchesTheSource)
{
    const auto sound = loadLocal ("Rain.wav", 0.5);
    const juce::File source (sound.getPropertyAsString (SoundFields::filePath));
    juce::MemoryBlock before;
    source.loadFileAsData (before);

    useFolder (Destinations::folderOnDisk, library);
    sendTo (Destinations::folderOnDisk);
    ASSERT_TRUE (waitForEnd());
    ASSERT_TRUE (recorder.events.contains ("completed"));

    juce::MemoryBlock after;
    source.loadFileAsData (after);
    EXPECT_TRUE (after == before);
    EXPECT_EQ (recorder.exported[0], library.getChildFile ("Rain(2).wav"));
}

TEST_F (ExportControllerTest, AWorkstationFolderGetsNumberedNamesAndSpotFiles)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs an X display";
    ReaperSession session;
    ASSERT_TRUE (session.peer.isReady()) << "the peer ended with " << session.peer.getExitCode();
    const auto project = session.project;

    loadLocal ("Whoosh.wav", 4.0);
    auto* clip = loader.getCurrentClip();
    setSelection (*clip, 1.0, 2.0);
    // With the whole file off and 0.5 s handles, the selection from 1.0 to 2.0 s is widened to 0.5
    // to 2.5 s, so the output lasts 2 s.
    Options::setBool (*Options::getExportOptionKey (Options::ExportTable::wholeFile, ExportDestination::reaper), false);
    Options::setDouble (*Options::getExportOptionKey (Options::ExportTable::handleSize, ExportDestination::reaper), 0.5);

    for (const char* expected : { "Whoosh.wav", "Whoosh(2).wav" })
    {
        SCOPED_TRACE (expected);
        // Without this the second wait would see the first export's completed line and return
        // before the second file exists.
        recorder.events.clear();
        sendTo (Destinations::reaper);
        ASSERT_TRUE (waitForEnd());
        ASSERT_TRUE (recorder.events.contains ("completed")) << recorder.events.joinIntoString (",");
        EXPECT_EQ (recorder.exported.getLast(), project.getChildFile (expected));
    }

    // Region 1-2 s with 0.5 s handles: the file holds 0.5-2.5 s, the region
    // is its middle half.
    const auto spot = VeskSpotting::getReaperSpotFolder().getChildFile ("spot(2)");
    juce::MemoryBlock bytes;
    ASSERT_TRUE (spot.loadFileAsData (bytes));
    const auto path = project.getChildFile ("Whoosh(2).wav").getFullPathName().toStdString();
    // The spot file is the path, one separating byte, then two 8-byte doubles: 1 + 8 + 8 = 17
    // bytes beyond the path.
    ASSERT_EQ (bytes.getSize(), path.size() + 17);
    double start = 0, end = 0;
    // The doubles start right after a path of arbitrary length and may not be aligned, so they are
    // copied out rather than read through a cast pointer. The values are fractions of the exported
    // file: (1.0 - 0.5) / 2 = 0.25 and (2.0 - 0.5) / 2 = 0.75.
    std::memcpy (&start, static_cast<const char*> (bytes.getData()) + path.size() + 1, 8);
    std::memcpy (&end, static_cast<const char*> (bytes.getData()) + path.size() + 9, 8);
    EXPECT_NEAR (start, 0.25, 1e-4);
    EXPECT_NEAR (end, 0.75, 1e-4);
}

// The whole 4 s file is exported with the region mirrored: a selection from 1.0 to 3.5 s becomes 4
// - 3.5 = 0.5 s to 4 - 1 = 3.0 s, which gives the fractions 0.125 and 0.75.
TEST_F (ExportControllerTest, AReversedClipSwapsTheHandlesOfTheSpotRegion)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs an X display";
    ReaperSession session;
    ASSERT_TRUE (session.peer.isReady()) << "the peer ended with " << session.peer.getExitCode();
    const auto project = session.project;

    loadLocal ("Back.wav", 4.0);
    auto* clip = loader.getCurrentClip();
    setSelection (*clip, 1.0, 3.5); // 1 s before, 0.5 s after
    clip->state.setProperty (ClipModel::reverseId, true, nullptr);
    Options::setBool (*Options::getExportOptionKey (Options::ExportTable::wholeFile, ExportDestination::reaper), true);
    sendTo (Destinations::reaper);
    ASSERT_TRUE (waitForEnd());
    ASSERT_TRUE (recorder.events.contains ("completed"));

    juce::MemoryBlock bytes;
    ASSERT_TRUE (VeskSpotting::getReaperSpotFolder().getChildFile ("spot").loadFileAsData (bytes));
    // Counts back from the end of the file, where the two doubles take the last 16 bytes, so the
    // length of the path need not be known.
    const auto n = bytes.getSize() - 16;
    double start = 0, end = 0;
    std::memcpy (&start, static_cast<const char*> (bytes.getData()) + n, 8);
    std::memcpy (&end, static_cast<const char*> (bytes.getData()) + n + 8, 8);
    EXPECT_NEAR (start, 0.5 / 4.0, 1e-4) << "reversed, the tail handle comes first";
    EXPECT_NEAR (end, 3.0 / 4.0, 1e-4);
}

TEST_F (ExportControllerTest, AProToolsSendSpotsTheRegionInsideTheHandlesAndBringsProToolsToFront)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs an X display";
    ScopedMachineLock lock ("daw-windows");
    // The peer is started with --wm, and X accepts one window manager per screen at a time, hence
    // a second lock. A test that needs both locks should take them in this same order, or two
    // processes could each wait for the other.
    ScopedMachineLock windowManager ("x-window-manager");
    SpotPeerProcess proTools ({ "--wm", "--window", "DigiAppWndClass", "Pro Tools", "--window", "ptOpenWindowClass", "ptOpenWindow" });
    ASSERT_TRUE (proTools.isReady()) << "the peer ended with " << proTools.getExitCode();

    // No session open: the transfer folder is the destination's export folder.
    Options::setValue (*Options::getExportOptionKey (Options::ExportTable::exportPath, ExportDestination::proTools), out.getFullPathName());
    loadLocal ("Boom.wav", 3.0);
    setSelection (*loader.getCurrentClip(), 1.0, 2.0);
    Options::setBool (*Options::getExportOptionKey (Options::ExportTable::wholeFile, ExportDestination::proTools), false);
    Options::setDouble (*Options::getExportOptionKey (Options::ExportTable::handleSize, ExportDestination::proTools), 0.5);

    sendTo (Destinations::proTools);
    ASSERT_TRUE (waitForEnd());
    ASSERT_TRUE (recorder.events.contains ("completed")) << recorder.events.joinIntoString (",");
    const auto output = out.getChildFile ("Boom.wav");
    EXPECT_EQ (recorder.exported[0], output);
    EXPECT_EQ (probe (output).sampleRate(), 48000) << "Pro Tools defaults to 48 kHz";
    EXPECT_EQ (probe (output).bits(), 24);

    // 2 s at 48 kHz: the region is the middle second.
    ASSERT_TRUE (proTools.waitForMessage (1));
    const auto request = proTools.messageFile (1).loadFileAsString();
    EXPECT_TRUE (request.contains ("<file>" + output.getFullPathName() + "</file>"));
    // The positions are sample offsets within the exported file, not the source: 0.5 s x 48000 =
    // 24000 and 1.5 s x 48000 = 72000. In the source the region would be 48000 to 96000.
    EXPECT_TRUE (request.contains ("<start>24000</start>"));
    EXPECT_TRUE (request.contains ("<stop>72000</stop>"));
    EXPECT_TRUE (request.contains ("<name>Boom.wav</name>"));
    // Other programs on the display may ask for their own windows too: the
    // request for the Pro Tools window is the one that counts.
    const auto proToolsWindow = juce::String ((juce::uint64) windowmsg::findWindow ("DigiAppWndClass", "Pro Tools"));
    EXPECT_TRUE (pumpUntil ([&] { return proTools.activations().contains (proToolsWindow); }, 30000)) << "focusDAWAfterExport is on by default";
}

// Holding the lock keeps other test processes from showing a REAPER window meanwhile. The export
// must end before any started event, with one dialog and the watcher resumed.
TEST_F (ExportControllerTest, AMissingWorkstationShowsCantFindAndCancels)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs an X display";
    ScopedMachineLock lock ("daw-windows");
    loadLocal ("Hit.wav", 0.2);
    sendTo (Destinations::reaper);
    pumpPostedMessages();
    EXPECT_EQ (recorder.events, (juce::StringArray { "requested Reaper", "canceled" }));
    EXPECT_EQ (dialogs,
               (juce::StringArray { "Can't find Reaper|Make sure Reaper is running with a project/session open which has been saved locally.|Got it" }));
    EXPECT_EQ (watcher.resumes, 1);
}

TEST_F (ExportControllerTest, ARenderFailureReportsTheCodeAndResumesTheWatcher)
{
    loadLocal ("Odd.wav", 0.2);
    useFolder (Destinations::folderOnDisk, out);
    // FLAC has no 32-bit writer.
    Options::setValue (OptionKeys::TransferFormat, "3");
    controller->setSourceBitDepthFunction ([] { return 32; });
    sendTo (Destinations::folderOnDisk);
    ASSERT_TRUE (waitForEnd());

    // The line carries the error kind first and the detail code second. The dialog below shows the
    // second number, 12.
    EXPECT_TRUE (recorder.events.contains ("failed 4 12")) << recorder.events.joinIntoString (",");
    EXPECT_FALSE (recorder.events.contains ("completed"));
    EXPECT_EQ (dialogs, (juce::StringArray { "Error|Your request could not be completed.\nThe operation failed with the following Error Code: 12|Got it" }));
    EXPECT_EQ (watcher.resumes, watcher.pauses);
    EXPECT_TRUE (out.findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no).isEmpty());
}

// Four minutes of audio keep the render busy long enough to be cancelled after its first progress
// report. Waiting for that report makes sure the cancel lands in a running render.
TEST_F (ExportControllerTest, CancellingMidRenderLeavesNoFile)
{
    loadLocal ("Long.wav", 240.0);
    useFolder (Destinations::folderOnDisk, out);
    sendTo (Destinations::folderOnDisk);
    ASSERT_TRUE (pumpUntil ([this] { return ! recorder.totals.isEmpty(); }, 20000));
    controller->cancelExport();
    pumpPostedMessages();

    EXPECT_TRUE (recorder.events.contains ("canceled"));
    EXPECT_FALSE (recorder.events.contains ("completed")) << "the render was stopped, not finished";
    EXPECT_FALSE (controller->isExporting());
    juce::StringArray left;
    // Two searches that do not overlap: the first skips hidden files, the second takes names
    // starting with a dot. Together they also catch a partly written temporary file.
    for (const auto& f : out.findChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, false))
        left.add (f.getFileName());
    for (const auto& f : out.findChildFiles (juce::File::findFiles, false, ".*"))
        left.add (f.getFileName());
    EXPECT_TRUE (left.isEmpty()) << left.joinIntoString (",");
}

TEST_F (ExportControllerTest, APreviewStillDownloadingIsWaitedForWithoutBlocking)
{
    loadLocal ("Wait.wav", 0.2);
    useFolder (Destinations::folderOnDisk, out);
    const auto lockFile = URLSoundLoader::getLockFile();
    // Creates by hand the lock that marks a preview download in progress. It has to come after
    // loadLocal, because load() waits until no lock file exists and would time out.
    ASSERT_TRUE (lockFile.create().wasOk());

    sendTo (Destinations::folderOnDisk);
    // The message loop keeps running while the controller waits.
    EXPECT_TRUE (pumpPostedMessages());
    EXPECT_TRUE (controller->isExporting());
    EXPECT_FALSE (recorder.events.contains ("will export file"));

    lockFile.deleteFile();
    ASSERT_TRUE (waitForEnd (10000));
    EXPECT_TRUE (recorder.events.contains ("completed"));
}

// With no export running, a cancel sends no listener event, yet the watcher is still resumed once.
TEST_F (ExportControllerTest, CancellingWhileIdleOnlyResumesTheWatcher)
{
    controller->cancelExport();
    EXPECT_TRUE (recorder.events.isEmpty());
    EXPECT_EQ (watcher.resumes, 1);
    EXPECT_TRUE (controller->getCurrentDestination().isEmpty());
}

TEST_F (ExportControllerTest, ListenersAreCalledLastAddedFirstAndMayLeaveDuringACall)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs an X display";
    struct Named : ExportController::Listener
    {
        // When a controller is given, the listener removes itself from inside its own callback,
        // which changes the list while it is being walked.
        Named (juce::StringArray& log, juce::String n, ExportController* c = nullptr)
            : calls (log)
            , name (std::move (n))
            , leaveFrom (c)
        {
        }
        void exportCanceled() override
        {
            calls.add (name);
            if (leaveFrom != nullptr)
                leaveFrom->removeListener (this);
        }
        juce::StringArray& calls;
        juce::String name;
        ExportController* leaveFrom;
    };
    juce::StringArray calls;
    Named a (calls, "a"), b (calls, "b", controller.get()), c (calls, "c");
    controller->removeListener (&recorder);
    controller->addListener (&a);
    controller->addListener (&b);
    // Added twice on purpose: b must still be called just once per event, and the null listener
    // added next must be ignored.
    controller->addListener (&b);
    controller->addListener (nullptr);
    controller->addListener (&c);

    loadLocal ("Order.wav", 0.2);
    ScopedMachineLock lock ("daw-windows");
    // No messages are pumped before the check, so the cancel has to reach the listeners before
    // send() returns. The first send calls c, b, a; b then leaves, and the second calls c, a.
    sendTo (Destinations::adobePremiere); // no Premiere: cancelled
    sendTo (Destinations::adobePremiere);
    EXPECT_EQ (calls, (juce::StringArray { "c", "b", "a", "c", "a" }));
}

TEST_F (ExportControllerTest, OptionDefaultsPerDestination)
{
    // bitDepth and sampleRate are the stored option texts, while rate and bits are the numbers
    // they resolve to. With no sound loaded, Original resolves to 48000 Hz and 24 bits.
    struct Case
    {
        juce::String destination;
        bool highQuality, wholeFile;
        const char *bitDepth, *sampleRate;
        int rate, bits;
    };
    const Case cases[] = {
        { Destinations::proTools, true, true, "24", "48000", 48000, 24 },
        { Destinations::reaper, true, true, "Original", "Original", 48000, 24 },
        { Destinations::adobePremiere, true, true, "Original", "Original", 48000, 24 },
        { Destinations::dragAndDrop, false, false, "Original", "Original", 48000, 24 },
        { Destinations::folderOnDisk, true, false, "Original", "Original", 48000, 24 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.destination);
        EXPECT_EQ (controller->isHighQualityDownload (c.destination), c.highQuality);
        EXPECT_EQ (controller->isWholeFileEnabled (c.destination), c.wholeFile);
        EXPECT_EQ (controller->getTransferBitDepth (c.destination), c.bitDepth);
        EXPECT_EQ (controller->getTransferSampleRate (c.destination), c.sampleRate);
        EXPECT_TRUE (controller->isAutoFindPath (c.destination));
        EXPECT_FALSE (controller->getSendToBinOnly (c.destination));
        EXPECT_EQ (controller->getSampleRate (c.destination), c.rate);
        EXPECT_EQ (controller->getBitDepth (c.destination), c.bits);
        const auto settings = controller->getExportSettings (c.destination);
        EXPECT_EQ (settings.formatId, 1);
        EXPECT_TRUE (settings.hasHandles);
        EXPECT_EQ (settings.destinationName, c.destination);
    }
    EXPECT_EQ (controller->getHandleSize (Destinations::proTools), 10.0);
    EXPECT_EQ (controller->getDragActivationSize(), 2);
    EXPECT_EQ (controller->getExportTarget ({}), Destinations::proTools) << "an empty ExportTarget";
    controller->setExportTarget (Destinations::reaper);
    // Asking on behalf of the waveform gives drag and drop whatever target is stored, while an
    // empty argument gives the stored target.
    EXPECT_EQ (controller->getExportTarget (Destinations::waveform), Destinations::dragAndDrop);
    EXPECT_EQ (controller->getExportTarget ({}), Destinations::reaper);
    EXPECT_EQ (controller->getTargetSampleRate(), -1) << "only Pro Tools has a target rate";

    // "Original" follows the clip within 44.1 to 192 kHz.
    for (const auto& [clipRate, expected] : { std::pair { 22050, 48000 }, std::pair { 96000, 96000 }, std::pair { 384000, 48000 } })
    {
        // A rate outside the range falls back to 48000 instead of the nearest limit: 22050 does
        // not become 44100. The lambda copies the value because the controller keeps it beyond
        // this pass of the loop.
        controller->setSourceSampleRateFunction ([r = clipRate] { return r; });
        EXPECT_EQ (controller->getSampleRate (Destinations::reaper), expected);
    }
}

TEST_F (ExportControllerTest, SettersActOnTheCurrentTargetAndBroadcast)
{
    struct Changes : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
        int count = 0;
    } changes;
    controller->addChangeListener (&changes);
    controller->setExportTarget (Destinations::adobePremiere);
    controller->setSendToBinOnly (true);
    controller->setHandleSize (2.5);
    controller->setExportPath (out.getFullPathName());
    controller->setDragActivationSize (3);
    // Change messages are delivered through the message loop and JUCE merges pending ones, so the
    // check below asks for more than zero and not for an exact count.
    pumpPostedMessages();
    EXPECT_GT (changes.count, 0);
    EXPECT_TRUE (Options::getSendToBinOnly (ExportDestination::adobePremiere));
    EXPECT_FALSE (Options::getSendToBinOnly (ExportDestination::reaper));
    EXPECT_EQ (Options::getHandleSize (ExportDestination::adobePremiere), 2.5);
    // An empty destination means the current target, here Premiere.
    EXPECT_FALSE (controller->isAutoFindPath ({})) << "a custom path turns the automatic path off";
    EXPECT_EQ (controller->getDestinationFolder ({}), out);
    EXPECT_EQ (Options::getValue (OptionKeys::DragActivationSize), "large");
    // The listener is a local object and the controller outlives it, so it must be taken off
    // before the test returns.
    controller->removeChangeListener (&changes);
}

TEST_F (ExportControllerTest, TheExportFileNameKeepsEverythingBeforeTheLastDot)
{
    struct Case
    {
        const char* filename;
        const char* expected;
    };
    loadLocal ("Names.wav", 0.1);
    useFolder (Destinations::folderOnDisk, out);
    // Just the last extension is replaced, so two.dots.aif becomes two.dots.wav. Directory parts
    // are dropped, and a name that is nothing but two dots yields an empty path.
    for (const auto& c : { Case { "NoDot", "NoDot.wav" }, Case { "two.dots.aif", "two.dots.wav" }, Case { "Loud.WAV", "Loud.wav" },
                           Case { "../../escape.wav", "escape.wav" }, Case { "..", "" } })
    {
        SCOPED_TRACE (c.filename);
        auto sound = loader.getCurrentSound();
        sound.setProperty (SoundFields::filename, c.filename);
        // Puts the edited record back into the loader, which is where the controller takes the
        // filename from. Nothing is exported here; the path is only computed.
        loader.updateCurrentSound (sound);
        const auto path = controller->getExportFilePath();
        EXPECT_EQ (path.isEmpty() ? juce::String() : juce::File (path).getFileName(), c.expected);
        if (path.isNotEmpty())
        {
            EXPECT_EQ (juce::File (path).getParentDirectory(), out);
        }
    }
}

namespace
{
// Builds a record whose filePath is the word Cloud rather than a path on disk, with separate
// preview and download addresses. Length, rate and channel count are left unset, so a test that
// depends on them must add them.
VeskSound cloudSound (const cloudtest::ServiceStandIn& service, const juce::String& id, const juce::String& filename)
{
    VeskSound sound;
    sound.setProperty ("veskUUID", "cloud-" + id);
    sound.setProperty ("soundID", id);
    sound.setProperty (SoundFields::filePath, "Cloud");
    sound.setProperty ("previewUrl", service.url ("/files/preview/" + id + ".wav"));
    sound.setProperty ("downloadUrl", service.url ("/files/download/" + id + ".wav"));
    sound.setProperty (SoundFields::filename, filename);
    return sound;
}
} // namespace

TEST_F (ExportControllerTest, AHighQualityCloudSoundIsDownloadedThenExported)
{
    cloudtest::ServiceStandIn service;
    ASSERT_TRUE (service.isRunning()) << service.getError();
    const auto id = juce::String ("snd-foley-steps-001");
    auto sound = cloudSound (service, id, "Foley+Step%201.wav");
    // The length and rate of the catalogue's file, as a search would give them.
    const auto probeFile = makeTempFolder ("probe").getChildFile ("p.wav");
    {
        // Fetches the same file the export will download, to learn its real length, rate and
        // channels. The inner scope closes the stream and reader before the sound is loaded.
        auto in = juce::URL (service.url ("/files/download/" + id + ".wav"))
                      .createInputStream (juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress).withConnectionTimeoutMs (10000));
        ASSERT_NE (in, nullptr);
        juce::MemoryBlock data;
        in->readIntoMemoryBlock (data);
        ASSERT_TRUE (probeFile.replaceWithData (data.getData(), data.getSize()));
        auto reader = openAudio (probeFile);
        ASSERT_NE (reader, nullptr);
        sound.setProperty (SoundFields::durationSeconds, (double) reader->lengthInSamples / reader->sampleRate);
        sound.setProperty (SoundFields::sampleRate, reader->sampleRate);
        sound.setProperty (SoundFields::channelNumber, (int) reader->numChannels);
    }
    load (sound);

    useFolder (Destinations::folderOnDisk, out);
    sendTo (Destinations::folderOnDisk);
    ASSERT_TRUE (waitForEnd());

    EXPECT_EQ (recorder.events, (juce::StringArray { "requested Folder on Disk", "started download", "will export download", "completed" }))
        << recorder.events.joinIntoString (",");
    ASSERT_FALSE (recorder.totals.isEmpty());
    EXPECT_EQ (recorder.totals.getLast(), 1.0f);
    EXPECT_TRUE (recorder.totals.contains (0.8f)) << "the download ends at 0.8";
    for (int i = 1; i < recorder.totals.size(); ++i)
        EXPECT_LE (recorder.totals[i - 1], recorder.totals[i]);
    for (int i = 0; i < recorder.totals.size(); ++i)
        if (recorder.totals[i] < 0.8f)
        {
            // Downloading fills the first 80 percent of the total, so a download at 0.5 shows as
            // 0.4. The rest belongs to the export that follows.
            EXPECT_NEAR (recorder.totals[i], 0.8f * recorder.downloads[i], 1e-5);
        }

    ASSERT_EQ (recorder.exported.size(), 1);
    EXPECT_EQ (recorder.exported[0], out.getChildFile ("Foley+Step%201.wav")) << "the export is named after the record's filename";
    // "Original" takes the source rate provider, 48 kHz unless the owner installs one.
    const auto source = openAudio (probeFile);
    const auto info = probe (recorder.exported[0]);
    EXPECT_EQ (info.sampleRate(), 48000);
    // The duration is carried over to the new rate and rounded down: 66150 frames at 44100 Hz last
    // 1.5 s and would become 72000.
    EXPECT_EQ (info.frames(), (juce::int64) std::floor ((double) source->lengthInSamples / source->sampleRate * 48000.0));
    // The download is looked up under the decoded name, where the plus and %20 have become spaces,
    // whereas the export keeps the record's raw text.
    EXPECT_FALSE (ExportController::getDownloadsFolder().getChildFile ("Foley Step 1.wav").exists()) << "the download is deleted after the export";
}

TEST_F (ExportControllerTest, CloudNamesThatLeaveTheDownloadFolderAreRefused)
{
    cloudtest::ServiceStandIn service;
    ASSERT_TRUE (service.isRunning()) << service.getError();
    const auto appData = ResourceUtilities::getAppDataFolder();
    const auto victim = appData.getChildFile ("victim.wav");
    // Placed in the app data folder as the target of a name that climbs out of its directory. Its
    // text is checked after each name, so an overwrite or deletion shows at once.
    victim.replaceWithText ("the user's file");

    // Percent codes are decoded before the name is judged: %2F is a slash, %2E a dot and %0A a
    // line feed. The first name shrinks to victim.wav and completes; the other four leave no
    // usable filename and fail with code 0.
    for (const char* name : { "..%2Fvictim.wav", "..", "%2E%2E", "", "a%0Ab.wav" })
    {
        SCOPED_TRACE (name);
        recorder.events.clear();
        dialogs.clear();
        load (cloudSound (service, "snd-foley-steps-002", name));
        useFolder (Destinations::folderOnDisk, out);
        sendTo (Destinations::folderOnDisk);
        ASSERT_TRUE (waitForEnd());
        if (juce::String (name) == "..%2Fvictim.wav")
            EXPECT_TRUE (recorder.events.contains ("completed")) << "only the last component is used: " << recorder.events.joinIntoString (",");
        else
            EXPECT_TRUE (recorder.events.contains ("failed 4 0")) << recorder.events.joinIntoString (",");
        EXPECT_EQ (victim.loadFileAsString(), "the user's file");
    }
}
} // namespace orvanta::test
