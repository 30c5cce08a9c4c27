/*
 * Drives a VeskSoundLoader through local copies, repeat loads, HTTP downloads, replacement,
 * unloading and failure, and checks both the order of its notices and the state it leaves. The
 * fixture attaches a Recorder, which turns callbacks into lines of text, and Hooks, which supplies
 * the mono setting. A test starts a load, pumps the message loop until a line beginning "finished"
 * appears, then reads the recorder and the loader. The recorded lines pile up over a whole test,
 * so a test that waits for a second load has to clear them first. Cloud sounds are served by a
 * LocalHttpServer that lives inside the test.
 */
#include "LocalHttpServer.h"
#include "PlaybackTestHelpers.h"

#include "playback/VeskAudio.h"
#include "playback/VeskSoundLoader.h"

#include "core/VeskLogger.h"

#include <support/TestSupport.h>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace playbacktest;

namespace
{
// Keeps callbacks as text so that a whole sequence can be compared at once. There is no lock
// around the arrays, so the callbacks have to arrive on the thread that runs the test.
struct Recorder : VeskSoundLoaderListener
{
    void soundLoadingStarted (VeskSoundLoader*) override { events.add ("started"); }
    // The fraction is fixed to two decimals, so a half-done load reads "progress 0.50" and can be
    // matched as exact text.
    void soundLoadingProgress (VeskSoundLoader*, double f) override { events.add ("progress " + juce::String (f, 2)); }
    void soundHasLoadedEnough (VeskSoundLoader* l) override
    {
        events.add ("enough");
        // The path is taken at the moment of the notice because the loader may point the clip at
        // another file later. Without a clip it stays empty, which the download test would report.
        clipPathAtEnough = l->getCurrentClip() != nullptr ? l->getCurrentClip()->sound.getPropertyAsString ("filePath") : "";
    }
    void soundLoaderFinished (VeskSoundLoader*, int code) override { events.add ("finished " + juce::String (code)); }
    void soundUnloaded (VeskSoundLoader*) override { events.add ("unloaded"); }
    void soundRecordUpdated (VeskSoundLoader*) override { events.add ("updated"); }

    // Matches by prefix, so success and failure both end a wait. The code after the word has to be
    // checked separately.
    bool hasFinished() const
    {
        for (auto& e : events)
            if (e.startsWith ("finished"))
                return true;
        return false;
    }
    // Counts by prefix as well: "finished" takes in both "finished 0" and "finished 2".
    int count (const juce::String& prefix) const
    {
        int n = 0;
        for (auto& e : events)
            n += e.startsWith (prefix) ? 1 : 0;
        return n;
    }

    juce::StringArray events;
    juce::String clipPathAtEnough;
};

// The loader is given a pointer to this object, so a test sets mono before it calls loadFile.
struct Hooks : VeskSoundLoader::MainComponentHooks
{
    bool getSumToMono() const override { return mono; }
    bool mono = false;
};

// Writes a 16-bit stereo file at 48 kHz with one constant value in both channels; 4800 frames make
// 0.1 seconds.
juce::File writeWav (const juce::File& f, int frames, float value)
{
    juce::AudioBuffer<float> b (2, frames);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (b.getWritePointer (c), value, frames);
    juce::WavAudioFormat wav;
    // Needed for callers that name a file in a subfolder not yet made, such as "A/door.wav".
    f.getParentDirectory().createDirectory();
    // An EXPECT, since gtest's ASSERT macros return without a value and do not compile in a
    // function that returns one.
    EXPECT_TRUE (writeAudioFile (f, wav, b, 48000.0, 16));
    return f;
}

// Describes a file without opening it, so the caller must pass a duration that fits the frames
// written. The UUID comes from the file name alone: two files called door.wav in different folders
// both get "u-door.wav".
VeskSound localSound (const juce::File& f, double duration)
{
    VeskSound s;
    s.setProperty ("veskUUID", "u-" + f.getFileName());
    s.setProperty ("filePath", f.getFullPathName());
    s.setProperty ("durationSeconds", duration);
    s.setProperty ("sampleRate", 48000);
    s.setProperty ("channelNumber", "2");
    return s;
}

// A cloud record has the word "Cloud" where a local one has its path, and the address sits in
// previewUrl. The UUID is the same for every record made here, so only the URL tells two of them
// apart.
VeskSound cloudSound (const juce::String& url, double duration)
{
    VeskSound s;
    s.setProperty ("veskUUID", "cloud-1");
    s.setProperty ("filePath", "Cloud");
    s.setProperty ("previewUrl", url);
    s.setProperty ("durationSeconds", duration);
    s.setProperty ("sampleRate", 48000);
    s.setProperty ("channelNumber", "2");
    return s;
}

// Goes through a real file in a folder of its own to get the bytes of a complete WAV, header
// included, for use as a reply body.
juce::MemoryBlock wavBytes (int frames)
{
    const auto f = writeWav (orvanta::test::makeTempFolder ("wavsrc").getChildFile ("s.wav"), frames, 0.25f);
    juce::MemoryBlock m;
    f.loadFileAsData (m);
    return m;
}

// Gives each test a new loader with the recorder and hooks attached, and an empty folder to stand
// for the user's library.
class VeskSoundLoaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto tmp = orvanta::test::testHome().getChildFile ("tmp");
        // The folder has to exist before TMPDIR names it, and TMPDIR has to be set before the
        // loader is built, so that temporary paths taken from the environment lie under the test
        // home.
        tmp.createDirectory();
        ::setenv ("TMPDIR", tmp.getFullPathName().toRawUTF8(), 1);
        loader = std::make_unique<VeskSoundLoader>();
        loader->addListener (&recorder);
        loader->setMainComponentHooks (&hooks);
        library = orvanta::test::makeTempFolder ("library");
    }

    void TearDown() override
    {
        // The listener goes first, so nothing the loader does while it is destroyed is recorded.
        // The hooks are not detached, so they must outlive the loader.
        loader->removeListener (&recorder);
        loader.reset();
    }

    // Returns at once if an earlier load has already left a "finished" line, hence the clearing of
    // events between loads. The result is false on timeout, so callers assert it.
    bool waitForFinished (int ms = 10000)
    {
        return orvanta::test::pumpUntil ([this] { return recorder.hasFinished(); }, ms);
    }

    // Declared ahead of the loader: members are destroyed in reverse order, so the objects it
    // points to would still go after it.
    Recorder recorder;
    Hooks hooks;
    std::unique_ptr<VeskSoundLoader> loader;
    juce::File library;
};
} // namespace

TEST_F (VeskSoundLoaderTest, LocalSoundIsCopiedThenServedFromTheCache)
{
    const auto file = writeWav (library.getChildFile ("Door Slam.wav"), 48000, 0.5f);
    const auto sound = localSound (file, 1.0);

    ASSERT_TRUE (loader->loadFile (sound, false));
    ASSERT_TRUE (waitForFinished());
    // The unload notice comes first even though no sound was loaded before.
    EXPECT_EQ (recorder.events[0], "unloaded");
    EXPECT_EQ (recorder.events[1], "started");
    EXPECT_EQ (recorder.count ("enough"), 1);
    EXPECT_EQ (recorder.events[recorder.events.size() - 1], "finished 0");
    EXPECT_LT (recorder.events.indexOf ("enough"), recorder.events.size() - 1);

    // The record keeps the library path; only the clip and the loader know
    // the cached copy.
    const auto cached = loader->getCachedFilePath();
    EXPECT_EQ (loader->getCurrentFilePath(), file.getFullPathName());
    EXPECT_EQ (sound.getPropertyAsString ("filePath"), file.getFullPathName());
    EXPECT_TRUE (juce::File (cached).isAChildOf (loader->getFileCache().getCacheFolder()));
    EXPECT_EQ (juce::File (cached).getFileName(), "Door Slam.wav");
    ASSERT_NE (loader->getCurrentClip(), nullptr);
    EXPECT_TRUE (loader->getCurrentClip()->isReady());
    EXPECT_EQ (loader->getCurrentClip()->sound.getPropertyAsString ("filePath"), cached);
    EXPECT_EQ (loader->getCurrentClip()->state["clipName"].toString(), "Door Slam");
    EXPECT_EQ (loader->getProjectTree()["FilePath"].toString(), cached);
    EXPECT_EQ (juce::File (cached).getSize(), file.getSize());
    // The key of the loaded sound is held in the cache for as long as the sound is current; the
    // unload test checks the release.
    EXPECT_TRUE (loader->getFileCache().isInUse (loader->getCurrentUrlText()));

    recorder.events.clear();
    // There is no wait after this call. A sound already in the cache sends its whole sequence
    // before loadFile returns, and the next line compares all six notices.
    ASSERT_TRUE (loader->loadFile (sound, true));
    EXPECT_EQ (recorder.events, juce::StringArray ({ "unloaded", "started", "progress 0.50", "enough", "progress 1.00", "finished 0" }));
    EXPECT_EQ (loader->getCachedFilePath(), cached);
    // One second at 48 kHz, counted in frames.
    EXPECT_EQ (loader->getExpectedLength(), 48000);
    // Reflects the second argument of loadFile, which was true this time.
    EXPECT_TRUE (loader->getSuppressAutoplay());
}

// Loads A, B and A again. Both records have the same file name and the same UUID, so only the
// folder can keep their cached copies apart.
TEST_F (VeskSoundLoaderTest, SameNameInDifferentFoldersNeverCollides)
{
    const auto a = writeWav (library.getChildFile ("A").getChildFile ("door.wav"), 4800, 0.25f);
    const auto b = writeWav (library.getChildFile ("B").getChildFile ("door.wav"), 9600, 0.75f);

    juce::StringArray paths;
    for (const auto& f : { a, b, a })
    {
        // Without this the second and third waits would end on the first load's "finished" line.
        recorder.events.clear();
        // Gives 4800 / 48000 = 0.1 seconds for A and 0.2 for B.
        loader->loadFile (localSound (f, (double) (f == a ? 4800 : 9600) / 48000.0), false);
        ASSERT_TRUE (waitForFinished());
        const juce::File copy (loader->getCachedFilePath());
        // The files hold 4800 and 9600 frames, so a copy taken from the wrong folder shows up as a
        // wrong size.
        EXPECT_EQ (copy.getSize(), f.getSize());
        EXPECT_GT (copy.getSize(), 0);
        paths.add (copy.getFullPathName());
    }
    EXPECT_NE (paths[0], paths[1]);
    // The third load must come back to the first copy, not make another one.
    EXPECT_EQ (paths[0], paths[2]);
}

TEST_F (VeskSoundLoaderTest, CloudDownloadNotifiesInOrderAndSendsLoadedEnoughOnce)
{
    LocalHttpServer server;
    LocalHttpServer::Reply r;
    r.headers.set ("Content-Type", "audio/wav");
    // Two seconds of 16-bit stereo are 96000 * 4 = 384000 bytes plus the header, about 47 chunks
    // of 8192 bytes, so the data arrives in many steps.
    r.body = wavBytes (96000);
    r.chunkBytes = 8192;
    r.pauseMs = 1;
    server.setReply ("/preview/door.wav", r);

    loader->loadFile (cloudSound (server.urlFor ("/preview/door.wav"), 2.0), false);
    ASSERT_TRUE (waitForFinished());

    EXPECT_EQ (recorder.events[1], "started");
    EXPECT_EQ (recorder.count ("enough"), 1);
    EXPECT_EQ (recorder.events[recorder.events.size() - 1], "finished 0");
    const int enough = recorder.events.indexOf ("enough");
    // Index 0 is "unloaded" and 1 is "started", so a value above 1 means at least one progress
    // notice came before the clip was ready.
    EXPECT_GT (enough, 1);
    EXPECT_TRUE (recorder.events[enough - 1].startsWith ("progress"));
    EXPECT_EQ (loader->getExpectedLength(), 96000);

    // After the download the clip, the entry and the project tree name the
    // complete file, not the partial one the clip was first built from.
    const juce::File done (loader->getCachedFilePath());
    EXPECT_TRUE (done.existsAsFile());
    EXPECT_EQ (done.getFileName(), "door.wav");
    EXPECT_NE (recorder.clipPathAtEnough, juce::String());
    EXPECT_EQ (loader->getCurrentClip()->sound.getPropertyAsString ("filePath"), done.getFullPathName());
    EXPECT_EQ (loader->getFileCache().getCachedFilePath (loader->getCurrentUrlText()), done.getFullPathName());
    // The record still says "Cloud"; the local copy is known only through the cached path.
    EXPECT_EQ (loader->getCurrentFilePath(), "Cloud");
}

TEST_F (VeskSoundLoaderTest, ReplacedDownloadIsRetiredWithoutBlocking)
{
    LocalHttpServer server;
    LocalHttpServer::Reply slow;
    slow.headers.set ("Content-Type", "audio/wav");
    // Ten seconds of stereo are 1920000 bytes, or about 469 chunks. At 20 ms each the reply takes
    // over nine seconds, so the download is still under way when it is replaced.
    slow.body = wavBytes (480000);
    slow.chunkBytes = 4096;
    slow.pauseMs = 20;
    server.setReply ("/slow.wav", slow);

    loader->loadFile (cloudSound (server.urlFor ("/slow.wav"), 10.0), false);
    // Only after the start is there a download to get hold of.
    ASSERT_TRUE (orvanta::test::pumpUntil ([this] { return recorder.count ("started") > 0; }, 5000));
    // A weak reference, so the test itself does not keep the old download alive; the last check
    // waits for it to expire.
    std::weak_ptr<URLSoundLoader> old = loader->getCurrentDownload();
    ASSERT_FALSE (old.expired());

    const auto other = writeWav (library.getChildFile ("other.wav"), 4800, 0.5f);
    loader->loadFile (localSound (other, 0.1), false);
    // Still running: the message thread did not wait for it.
    if (auto d = old.lock())
    {
        // The strong reference ends with this block and cannot hold up the expiry awaited below.
        EXPECT_TRUE (d->isThreadRunning() || d->isFinished());
    }

    // Drops the first load's notices so that the counts below are the second load's alone. This
    // relies on the copy finishing only once the loop is pumped; otherwise the wait would time
    // out.
    recorder.events.clear();
    ASSERT_TRUE (waitForFinished());
    // Leaves time for a late notice from the replaced download, which would raise one of the
    // counts to 2.
    orvanta::test::pumpFor (100);
    EXPECT_EQ (recorder.count ("enough"), 1);
    EXPECT_EQ (recorder.count ("finished"), 1);
    EXPECT_EQ (juce::File (loader->getCachedFilePath()).getFileName(), "other.wav");
    EXPECT_TRUE (orvanta::test::pumpUntil ([&] { return old.expired(); }, 5000));
}

TEST_F (VeskSoundLoaderTest, UnloadClearsEverything)
{
    const auto file = writeWav (library.getChildFile ("a.wav"), 4800, 0.5f);
    loader->loadFile (localSound (file, 0.1), false);
    ASSERT_TRUE (waitForFinished());
    ASSERT_TRUE (loader->isSoundLoaded());
    // Saved now because the loader's own URL text is empty after the unload, and the cache has to
    // be asked about the old key.
    const auto key = loader->getCurrentUrlText();

    loader->unloadCurrentSound();
    EXPECT_FALSE (loader->isSoundLoaded());
    EXPECT_EQ (loader->getCurrentClip(), nullptr);
    // The same five properties that localSound sets.
    for (auto* name : { "veskUUID", "filePath", "durationSeconds", "sampleRate", "channelNumber" })
        EXPECT_EQ (loader->getCurrentSoundProperty (name), juce::String()) << name;
    EXPECT_EQ (loader->getProjectTree()["FilePath"].toString(), juce::String());
    EXPECT_EQ (loader->getCachedFilePath(), juce::String());
    EXPECT_EQ (loader->getCurrentUrlText(), juce::String());
    EXPECT_FALSE (loader->getFileCache().isInUse (key));
    EXPECT_EQ (recorder.events[recorder.events.size() - 1], "unloaded");
}

TEST_F (VeskSoundLoaderTest, SumToMonoComesFromTheMainComponent)
{
    // Set before the load, since the clip is expected to have the value by the time loading ends.
    hooks.mono = true;
    const auto file = writeWav (library.getChildFile ("m.wav"), 4800, 0.5f);
    loader->loadFile (localSound (file, 0.1), false);
    ASSERT_TRUE (waitForFinished());
    ASSERT_NE (loader->getCurrentClip(), nullptr);
    EXPECT_TRUE (loader->getCurrentClip()->sumToMono.get());
}

TEST_F (VeskSoundLoaderTest, FailedDownloadGivesNoClipAndTheCode)
{
    // No reply is registered for the path, so the request fails and the load ends with code 2 and
    // no "enough" notice.
    LocalHttpServer server;
    loader->loadFile (cloudSound (server.urlFor ("/nothing.wav"), 1.0), false);
    ASSERT_TRUE (waitForFinished());
    EXPECT_EQ (recorder.events[recorder.events.size() - 1], "finished 2");
    EXPECT_EQ (recorder.count ("enough"), 0);
    EXPECT_EQ (loader->getCurrentClip(), nullptr);
    EXPECT_FALSE (loader->hasNoReaderYet()) << "a failed load is no longer in progress";
    EXPECT_TRUE (VeskLogger::getInstance().getLogFile().loadFileAsString().contains ("Warning: Sound loading failed for sound file: "));
    // A failed download leaves no partial file behind. The check needs a cache folder with no
    // files from earlier loads in it.
    EXPECT_EQ (loader->getFileCache().getCacheFolder().getNumberOfChildFiles (juce::File::findFiles, "*"), 0);
}

TEST_F (VeskSoundLoaderTest, StreamOfUnknownLengthStillBecomesPlayable)
{
    LocalHttpServer server;
    LocalHttpServer::Reply r;
    r.headers.set ("Content-Type", "audio/flac");
    juce::AudioBuffer<float> b (1, 4800);
    juce::FloatVectorOperations::fill (b.getWritePointer (0), 0.5f, 4800);
    juce::FlacAudioFormat flac;
    const auto f = library.getChildFile ("x.flac");
    ASSERT_TRUE (writeAudioFile (f, flac, b, 48000.0, 16));
    f.loadFileAsData (r.body);
    // With no length announced, the loader cannot work out a fraction from the total size, yet it
    // must still report "enough" once and finish with 0. The file is also mono, although the
    // record says two channels.
    r.sendContentLength = false;
    server.setReply ("/x.flac", r);

    loader->loadFile (cloudSound (server.urlFor ("/x.flac"), 0.1), false);
    ASSERT_TRUE (waitForFinished());
    EXPECT_EQ (recorder.events[recorder.events.size() - 1], "finished 0");
    EXPECT_EQ (recorder.count ("enough"), 1);
    ASSERT_NE (loader->getCurrentClip(), nullptr);
    EXPECT_EQ (juce::File (loader->getCachedFilePath()).getFileExtension(), ".flac");
}

TEST_F (VeskSoundLoaderTest, ACataloguePreviewOfFlacLoadsAndPlays)
{
    // The reply as the service gives a catalogue preview: the type is the
    // first header after the status line.
    LocalHttpServer server;
    LocalHttpServer::Reply r;
    r.headers.set ("Content-Type", "audio/flac");
    juce::AudioBuffer<float> b (2, 24000);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (b.getWritePointer (c), 0.5f, 24000);
    juce::FlacAudioFormat flac;
    const auto f = library.getChildFile ("source.flac");
    ASSERT_TRUE (writeAudioFile (f, flac, b, 48000.0, 16));
    f.loadFileAsData (r.body);
    server.setReply ("/files/preview/c0ffee.flac", r);

    loader->loadFile (cloudSound (server.urlFor ("/files/preview/c0ffee.flac"), 0.5), false);
    ASSERT_TRUE (waitForFinished());
    EXPECT_EQ (recorder.events[recorder.events.size() - 1], "finished 0");
    const juce::File cached (loader->getCachedFilePath());
    // The cached name is the last part of the URL, not the name of the file the bytes came from.
    EXPECT_EQ (cached.getFileName(), "c0ffee.flac");
    ASSERT_NE (loader->getCurrentClip(), nullptr);
    ASSERT_TRUE (loader->getCurrentClip()->isReady());

    // The clip's sound plays: the chain over it gives the file's samples.
    VeskAudio engine;
    ASSERT_TRUE (engine.loadFilesIntoAudioSources (loader->getCurrentClip()->sound, 0));
    engine.setSelectedChannels ({ true, true });
    // Covers the whole file: 24000 frames at 48 kHz are 0.5 seconds.
    engine.loopingSource->setPlayRange (0.0, 0.5);
    engine.transportSource->prepareToPlay (512, 48000.0);
    engine.transportSource->start();
    const auto out = render (*engine.transportSource, 2, 4096, 512);
    // Frame 2048 is about 43 ms in, well inside the play range. The signal is constant, so the
    // exact position does not affect the expected value.
    EXPECT_NEAR (out.getSample (0, 2048), 0.5f, 0.01f);
    EXPECT_NEAR (out.getSample (1, 2048), 0.5f, 0.01f);
}

TEST_F (VeskSoundLoaderTest, RecordUpdatesKeepThePathAndCountPopularity)
{
    const auto file = writeWav (library.getChildFile ("p.wav"), 4800, 0.5f);
    auto sound = localSound (file, 0.1);
    sound.setProperty ("popularityLocal", (juce::int64) 41);
    // With no sound loaded the count is 0; after the load the stored 41 becomes 42.
    EXPECT_EQ (loader->incrementCurrentSoundPopularity(), 0);
    loader->loadFile (sound, false);
    ASSERT_TRUE (waitForFinished());

    EXPECT_EQ (loader->incrementCurrentSoundPopularity(), 42);
    EXPECT_TRUE (loader->getCurrentSound().changed);

    VeskSound fresh;
    // The same UUID that localSound derives from p.wav, so this is a newer record of the loaded
    // sound. Its category is taken over, but its different path is not.
    fresh.setProperty ("veskUUID", "u-p.wav");
    fresh.setProperty ("filePath", "/elsewhere/p.wav");
    fresh.setProperty ("category", "DOORS");
    loader->updateCurrentSound (fresh);
    EXPECT_EQ (recorder.events[recorder.events.size() - 1], "updated");
    EXPECT_EQ (loader->getCurrentSoundProperty ("category"), "DOORS");
    EXPECT_EQ (loader->getCurrentFilePath(), file.getFullPathName());

    // A record without properties is ignored, so the number of "updated" notices stays at 1.
    loader->updateCurrentSound (VeskSound());
    EXPECT_EQ (recorder.count ("updated"), 1);
}
