// The real main component with its database server: an import through the
// main component's import operation shows the scan dialog, ends with the
// results narrowed to that import and the log of skipped files on offer;
// a quit during a folder-structure import ends without hanging, after the
// import thread and the server child have stopped.

#include "app/ShellFakes.h"
#include "app/VeskApplication.h"
#include "app/VeskComponent.h"
#include "core/OptionKeys.h"
#include "core/Options.h"
#include "core/ResourceUtilities.h"
#include "database/server/DatabaseAccount.h"
#include "support/DisplayTest.h"
#include "support/TestSupport.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <gtest/gtest.h>

namespace orvanta::test
{
namespace
{
// Turns true once the message loop has been told to stop. It has the form of a condition so that
// it can be passed straight to pumpUntil.
bool quitRequested() { return juce::MessageManager::getInstance()->hasStopMessageBeenSent(); }

// Sign-in that gives the database the signed-in account.
class AccountServices : public FakeServices
{
public:
    // May be called with null, in which case there is nothing to attach. The callback argument is
    // left unused.
    void attachDatabase (VeskDatabase* database, std::function<void (const juce::String&)>) override
    {
        if (database != nullptr)
            database->setAccount (account);
    }
    // Shared with the database, so a later set() on this object by the fixture is seen by the
    // database without attaching it again.
    std::shared_ptr<SettableDatabaseAccount> account = std::make_shared<SettableDatabaseAccount>();
};

// Writes 4800 mono frames at 48 kHz, a tenth of a second of a quiet sine in 16 bit. That makes a
// real, readable sound file which is still quick to scan.
void writeWav (const juce::File& file)
{
    juce::WavAudioFormat wav;
    // The writer takes over the output stream. The file is completed when the writer is destroyed
    // at the end of this function, so it must not be read before that.
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), 48000.0, 1, 16, {}, 0));
    juce::AudioBuffer<float> buffer (1, 4800);
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        buffer.setSample (0, i, 0.25f * std::sin ((float) i * 0.05f));
    writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

// The bundled server, copied into the test home and run under a process
// name of its own, so that start-up stops no other test's server.
void runOwnServerCopy (DatabaseServerProcess& process)
{
    const auto copy = testHome().getChildFile ("servers/mongod");
    // The copy is made once and then reused by later tests that find it in the test home.
    if (! copy.existsAsFile())
    {
        copy.getParentDirectory().createDirectory();
        ResourceUtilities::getResourcesFolder().getChildFile ("mongod").copyFileTo (copy);
        copy.setExecutePermission (true);
    }
    process.setExecutable (copy);
    process.setProductProcessWord ({});
    // The first port lies between 30000 and 54999, so the range ends at 55019 at most, well inside
    // the valid ports. The random start makes it unlikely that test runs side by side meet on the
    // same ports.
    const int firstPort = 30000 + juce::Random::getSystemRandom().nextInt (25000);
    process.setPortRange (firstPort, firstPort + 20);
}

// Starts a whole application for each test, signs in and waits until the database is ready. The
// tests begin with a working server and an empty "Target" collection, and they act through the
// main component as the user interface would.
class ImportFeedbackTest : public orvanta::test::DisplayTest
{
protected:
    void SetUp() override
    {
        // A test that is already skipped starts no application. TearDown still runs then, which is
        // why it checks for null.
        if (IsSkipped())
            return;
        useOwnRuntimeFolder();
        // These options are written before the application is created, so that they are in place
        // when it starts.
        Options::setValue ("IsFirstLaunch", "0");
        Options::setValue ("DefaultRenderer", "Software Renderer");

        auto s = std::make_unique<AccountServices>();
        // Ownership passes to the application two lines below. This plain pointer is kept for the
        // tests and is valid only as long as the application lives.
        services = s.get();
        app = std::make_unique<VeskApplication> (std::move (s), nullptr);
        app->initialise ({});
        component = dynamic_cast<VeskComponent*> (app->getWorkspace());
        ASSERT_NE (component, nullptr);

        // The server's executable and ports have to be set before the sign-in is reported, because
        // the database is waited for only after that report.
        runOwnServerCopy (component->getDatabase().getServerProcess());
        // The account is filled in first, so that whatever reacts to the report below already
        // finds the signed-in user.
        services->account->set ("user-1", ShellServices::signedIn);
        services->report (ShellServices::signedIn);
        // Initialisation includes starting a real server process, hence the generous limit of 30
        // seconds. Messages keep running during the wait.
        ASSERT_TRUE (pumpUntil ([this] { return component->getDatabase().getInitState() == InitState::initStateCompleted; }, 30000));
        target = component->getDatabase().createNewUserCollection ("Target", component->getDatabase().getRootCollection(), {});
        ASSERT_TRUE (target.getId().isNotEmpty());
    }

    // Also runs when SetUp stopped early. The application is shut down before it is destroyed, and
    // both "services" and "component" dangle from then on.
    void TearDown() override
    {
        if (app != nullptr)
            app->shutdown();
        app = nullptr;
    }

    // root/Folder i/Take j.wav, with one file the scanner cannot read.
    juce::File makeLibrary (int folders, int filesPerFolder)
    {
        auto root = makeTempFolder ("library");
        for (int i = 0; i < folders; ++i)
            for (int j = 0; j < filesPerFolder; ++j)
            {
                // The same file names recur in every folder, so only the folder part of the path
                // tells the sounds apart.
                auto file = root.getChildFile ("Folder " + juce::String (i)).getChildFile ("Take " + juce::String (j) + ".wav");
                file.getParentDirectory().createDirectory();
                writeWav (file);
            }
        // Carries the .wav extension but no audio, so the scanner picks it up and then has to skip
        // it. It gives the import log something to report.
        root.getChildFile ("broken.wav").replaceWithText ("not audio");
        return root;
    }

    std::unique_ptr<VeskApplication> app;
    AccountServices* services = nullptr;
    VeskComponent* component = nullptr;
    CollectionInfo target;
    // Taken when the fixture is constructed and released when it is destroyed, so it covers SetUp,
    // the test and TearDown.
    ScopedMachineLock displayLock { "x11-display-focus" };
};

TEST_F (ImportFeedbackTest, AnImportEndsWithItsOwnSoundsShownAndTheLogOfSkippedFilesOffered)
{
    Options::setBool (OptionKeys::importFolderStructure, false);
    const auto library = makeLibrary (2, 3);
    component->importFilesToCollection (target, { library.getFullPathName() });
    // No messages are pumped before this check: the scan dialog must exist as soon as the import
    // call returns.
    ASSERT_NE (component->getScanProgressDialog(), nullptr);
    EXPECT_EQ (component->getScanProgressDialog()->getTitleLabel()->getText(), "Scanning sounds");

    auto& manager = component->getSearchManager();
    auto logShown = [this]
    {
        // The title may be null as long as no message dialog has been shown, so it is tested
        // before its text is read.
        auto* title = component->getMessageDialog().getTitleLabel();
        return title != nullptr && title->getText() == "Import Log";
    };
    // The results are searched again (the query narrowed to the import is
    // the feedback's own test) and the log is offered.
    ASSERT_TRUE (pumpUntil (logShown, 60000));
    // Two folders with three files give 6 sounds; the broken file must not be among them. The log
    // and the new results are waited for separately, because the log may be offered before the
    // search has finished.
    EXPECT_TRUE (pumpUntil ([&] { return manager.getResultsCopy().size() == 6; }, 10000)) << manager.getResultsCopy().size() << " results";
    EXPECT_FALSE (component->getImportPanel().isVisible());
}

TEST_F (ImportFeedbackTest, AQuitDuringAFolderStructureImportEndsAfterTheImportAndTheServerHaveStopped)
{
    Options::setBool (OptionKeys::importFolderStructure, true);
    // 60 folders with 2 files each make 120 sounds, so that the import has plenty of work ahead of
    // it when the quit arrives.
    const auto library = makeLibrary (60, 2);
    component->importFilesToCollection (target, { library.getFullPathName() });
    // Makes sure the server is up before the quit. Otherwise the last expectation would hold
    // without anything having been stopped.
    ASSERT_TRUE (pumpUntil ([this] { return component->getDatabase().isDaemonRunning(); }, 5000));

    app->systemRequestedQuit();
    // Checked without pumping: the state and the screen change inside the quit request itself,
    // while the actual end comes later through the message loop.
    EXPECT_TRUE (component->isShuttingDown());
    EXPECT_EQ (component->getLoadingComponent().getTitleLabel().getText(), "Shutting Down...");
    ASSERT_TRUE (pumpUntil (quitRequested, 40000)) << "the quit never came";
    // Read right after the stop message has been seen, so the server must have gone before the
    // application asks its loop to end.
    EXPECT_FALSE (component->getDatabase().isDaemonRunning());
}
} // namespace
} // namespace orvanta::test

namespace orvanta::test
{
namespace
{
TEST_F (ImportFeedbackTest, WritingMetadataWithoutFilesOnDiskOffersOnlyConfirm)
{
    // Nothing has been imported in this test, so there is no file on disk whose metadata could be
    // written.
    component->confirmWriteMetadata();
    auto& dialog = component->getMessageDialog();
    ASSERT_NE (dialog.getTitleLabel(), nullptr);
    EXPECT_EQ (dialog.getTitleLabel()->getText(), "Warning!");
    EXPECT_EQ (dialog.getPrimaryButton(), nullptr) << "no Cancel without a writable file";
    ASSERT_NE (dialog.getSecondaryButton(), nullptr);
    EXPECT_EQ (dialog.getSecondaryButton()->getButtonText(), "Confirm");
}

TEST_F (ImportFeedbackTest, ARepairStopsTheServerForItsBackupAndLeavesItRunning)
{
    component->showDatabaseRepair();
    auto* dialog = component->getRepairDialog();
    ASSERT_NE (dialog, nullptr);
    ASSERT_NE (component->getRepairProgressDialog(), nullptr);
    EXPECT_EQ (component->getRepairProgressDialog()->getLoadingLabel()->getText(), "Ready to Start Database Repair...");

    // Both passes off: nothing is backed up, the dialog stays ready.
    dialog->getMyCollectionsToggle().setToggleState (false, juce::dontSendNotification);
    // The toggles are set without notification, so no listener runs and the repair is started only
    // by the direct call below.
    dialog->getSystemCollectionsToggle().setToggleState (false, juce::dontSendNotification);
    component->performDatabaseRepair();
    EXPECT_TRUE (dialog->getStartButton().isVisible());
    EXPECT_TRUE (dialog->backupPath.isEmpty());

    dialog->getMyCollectionsToggle().setToggleState (true, juce::dontSendNotification);
    dialog->getSystemCollectionsToggle().setToggleState (true, juce::dontSendNotification);
    // The same dialog is used again, now with both passes on. The outcome is read straight after
    // the call, so the repair has to be complete when it returns.
    component->performDatabaseRepair();
    EXPECT_TRUE (dialog->getFinishedButton().isVisible()) << dialog->getMessageLabel().getText();
    // The path shown to the user must lead to a real folder, and the message must name that same
    // path.
    EXPECT_TRUE (juce::File (dialog->backupPath).isDirectory()) << dialog->backupPath;
    EXPECT_TRUE (dialog->getMessageLabel().getText().contains (dialog->backupPath));
    EXPECT_TRUE (component->getDatabase().isDaemonRunning());
    // The database answers again after the restart.
    EXPECT_TRUE (component->getDatabase().createNewUserCollection ("After", component->getDatabase().getRootCollection(), {}).getId().isNotEmpty());
}
} // namespace
} // namespace orvanta::test
