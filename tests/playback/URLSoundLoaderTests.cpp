/*
 * Downloads sounds with URLSoundLoader, mostly from a local HTTP server given scripted replies,
 * and checks the result code, the files left in the target folder, the log and the lock file. The
 * usual path is to set a reply, call download(), which starts the loader's thread with a
 * RecordingListener attached, then waitFor() until that thread has ended, and only then compare.
 * Replies can be sent in small pieces with pauses, which gives a test time to watch or cancel a
 * copy in progress. The functions that choose an extension or prepare a body for the log are also
 * called directly, without a server.
 */
#include "LocalHttpServer.h"
#include "PlaybackTestHelpers.h"

#include "playback/AudioResources.h"
#include "playback/URLSoundLoader.h"

#include "core/VeskLogger.h"

#include <support/TestSupport.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <mutex>

using namespace playbacktest;

// Results print as their number in failure messages.
void PrintTo (URLSoundLoader::Result r, std::ostream* os) { *os << URLSoundLoader::toCode (r); }

namespace
{
// Keeps what the loader reports. The mutex lets a test look at the reports while a download is
// still adding to them, as the cancelling test does; after the thread has ended the fields are
// read without it.
struct RecordingListener : juce::URL::DownloadTaskListener
{
    void finished (juce::URL::DownloadTask*, bool success) override
    {
        std::lock_guard<std::mutex> g (m);
        finishedCalls++;
        lastSuccess = success;
    }

    void progress (juce::URL::DownloadTask* task, juce::int64 done, juce::int64 total) override
    {
        std::lock_guard<std::mutex> g (m);
        // The task handed in is the loader itself, so the cast gives access to the sample count as
        // it stood at this very report. Attached to another kind of task, this listener would make
        // the cast invalid.
        auto* loader = static_cast<URLSoundLoader*> (task);
        reports.push_back ({ done, total, loader->getExpectedSamples() });
        // The opening report with nothing copied does not count. Once the lock file has been seen
        // the flag stays set, whatever later reports find.
        if (done > 0)
            lockSeenDuringCopy = lockSeenDuringCopy || URLSoundLoader::getLockFile().existsAsFile();
    }

    int getFinishedCalls()
    {
        std::lock_guard<std::mutex> g (m);
        return finishedCalls;
    }

    struct Report
    {
        juce::int64 done, total, expected;
    };
    std::mutex m;
    std::vector<Report> reports;
    int finishedCalls = 0;
    bool lastSuccess = false;
    bool lockSeenDuringCopy = false;
};

// Makes a 16-bit WAV at 48000 Hz holding a sawtooth that climbs from -0.5 to 0.495 every 200
// frames. The size follows from the arguments: 2 channels of 96000 frames are 384000 bytes of
// samples plus the header. writeAudioFile has destroyed its writer by the time it returns, so the
// header is final when the bytes are read back.
juce::MemoryBlock wavBytes (int channels, int frames)
{
    const auto f = orvanta::test::makeTempFolder ("wavsrc").getChildFile ("s.wav");
    juce::WavAudioFormat wav;
    juce::AudioBuffer<float> b (channels, frames);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            b.setSample (c, i, (float) ((i % 200) - 100) / 200.0f);
    writeAudioFile (f, wav, b, 48000.0, 16);
    juce::MemoryBlock m;
    f.loadFileAsData (m);
    return m;
}

// The bytes of a short mono file written by the given format.
juce::MemoryBlock encodedBytes (juce::AudioFormat& format, int frames, int bits = 16)
{
    const auto f = orvanta::test::makeTempFolder ("encoded").getChildFile ("s" + format.getFileExtensions()[0]);
    juce::AudioBuffer<float> b (1, frames);
    for (int i = 0; i < frames; ++i)
        b.setSample (0, i, 0.25f * std::sin ((float) i * 0.05f));
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and this function
    // has to return one.
    EXPECT_TRUE (writeAudioFile (f, format, b, 48000.0, bits));
    juce::MemoryBlock m;
    f.loadFileAsData (m);
    return m;
}

// Searches the whole log, including entries from before the current test, so a text expected
// exactly once must be one that no other test logs. The search resumes one character after each
// hit, so overlapping matches would count separately.
int countInLog (const juce::String& text)
{
    const auto log = VeskLogger::getInstance().getLogFile().loadFileAsString();
    int count = 0;
    for (int i = log.indexOf (text); i >= 0; i = log.indexOf (i + 1, text))
        ++count;
    return count;
}

// googletest builds a new fixture for each test, so no scripted reply carries over to the next.
// The server is a member while the loaders are locals of the test bodies, so it outlives each
// loader that talks to it.
class URLSoundLoaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The lock file lives in the temporary folder: one per test process.
        const auto tmp = orvanta::test::testHome().getChildFile ("tmp");
        // The folder is made before TMPDIR names it, and the final 1 lets setenv replace a value
        // inherited from the environment.
        tmp.createDirectory();
        ::setenv ("TMPDIR", tmp.getFullPathName().toRawUTF8(), 1);
        target = orvanta::test::makeTempFolder ("dl");
    }

    // Starts the download at once and returns its only owner, so resetting that pointer destroys
    // the loader. The loader keeps a pointer to the listener, so tests declare the listener first
    // and it is destroyed last. The extension in name is provisional: ask getTargetLocation() for
    // the file actually written.
    std::shared_ptr<URLSoundLoader> download (const juce::String& url, RecordingListener& l, const juce::String& name = "sound.wav", double duration = 0.0,
                                              double rate = 0.0)
    {
        auto loader = std::make_shared<URLSoundLoader> (juce::URL (url), target.getChildFile (name).getFullPathName(), &l, juce::String(), duration, rate);
        loader->start();
        return loader;
    }

    // Polls every 10 ms for at most 1000 rounds, about ten seconds, then returns without
    // complaint. A loader that hangs therefore shows up in the result checks that follow and does
    // not block the whole run.
    static void waitFor (std::shared_ptr<URLSoundLoader>& loader)
    {
        for (int i = 0; i < 1000 && loader->isThreadRunning(); ++i)
            juce::Thread::sleep (10);
    }

    // Counts folders as well as files, so a partial or temporary item left beside the target is
    // noticed too.
    int filesInTarget() const { return target.getNumberOfChildFiles (juce::File::findFilesAndDirectories); }

    LocalHttpServer server;
    juce::File target;
};
} // namespace

TEST_F (URLSoundLoaderTest, ContentTypeChoosesTheExtension)
{
    // A known type beats the URL's extension, as with audio/x-flac for a.wav. A missing or unknown
    // type leaves the URL's extension in place, and when that is no help either, as with c.bin,
    // the copy becomes .wav. A null type sends no header at all.
    struct Case
    {
        const char* type;
        const char* path;
        const char* expected;
    };
    const std::vector<Case> cases {
        { "audio/x-flac", "/s/a.wav", ".flac" }, { nullptr, "/s/b.mp3", ".mp3" },       { nullptr, "/s/c.bin", ".wav" },
        { "audio/ogg", "/s/d.wav", ".ogg" },     { "audio/wave", "/s/e.aiff", ".wav" }, { "application/octet-stream", "/s/f.aiff", ".aiff" },
    };

    // These digits match no format's first bytes, so only the header and the URL can decide the
    // name.
    juce::MemoryBlock body;
    body.append ("0123456789", 10);

    for (const auto& c : cases)
    {
        LocalHttpServer::Reply r;
        if (c.type != nullptr)
            r.headers.set ("Content-Type", c.type);
        r.body = body;
        server.setReply (c.path, r);

        RecordingListener l;
        // The last five characters turn /s/a.wav into xa.wav, but both .aiff paths into plain
        // x.aiff. Deleting the file at the end of each pass keeps those two cases apart.
        auto loader = download (server.urlFor (c.path), l, juce::String ("x") + juce::String (c.path).getLastCharacters (5));
        waitFor (loader);

        EXPECT_EQ (loader->getResult(), URLSoundLoader::Result::complete) << c.path;
        const auto file = loader->getTargetLocation();
        EXPECT_EQ (file.getFileExtension(), c.expected) << c.path;
        EXPECT_EQ (file.loadFileAsString(), "0123456789") << c.path;
        EXPECT_TRUE (l.lastSuccess);
        file.deleteFile();
    }
    // Each copy was deleted in the loop, so anything still here is something a loader left behind.
    EXPECT_EQ (filesInTarget(), 0);
}

// The two failures have different results: an HTTP error status gives failed, while a reply whose
// type marks it as a document gives noInput and has its text put in the log. The first also shows
// that a failure is still announced, by exactly one finished() call with success false.
TEST_F (URLSoundLoaderTest, HttpErrorAndErrorDocumentLeaveNoFile)
{
    RecordingListener notFound;
    auto a = download (server.urlFor ("/missing.wav"), notFound);
    waitFor (a);
    EXPECT_EQ (a->getResult(), URLSoundLoader::Result::failed);
    EXPECT_EQ (a->statusCode(), 404);
    EXPECT_FALSE (notFound.lastSuccess);
    EXPECT_EQ (notFound.getFinishedCalls(), 1);
    EXPECT_TRUE (a->hadError());
    EXPECT_EQ (filesInTarget(), 0);

    LocalHttpServer::Reply xml;
    xml.headers.set ("Content-Type", "application/xml");
    xml.body.append ("<Error>NoSuchKey</Error>", 24);
    server.setReply ("/err.wav", xml);
    RecordingListener errorDoc;
    auto b = download (server.urlFor ("/err.wav"), errorDoc);
    waitFor (b);
    EXPECT_EQ (b->getResult(), URLSoundLoader::Result::noInput);
    EXPECT_EQ (filesInTarget(), 0);
    EXPECT_EQ (countInLog (" invalid content type! response: <Error>NoSuchKey</Error>"), 1);
    // The lock must be given up after a failed download as well as after a good one.
    EXPECT_FALSE (URLSoundLoader::getLockFile().exists());
}

TEST_F (URLSoundLoaderTest, AHugeErrorDocumentIsLoggedAsOneShortLineAndNotReadToItsEnd)
{
    // 4 MB of HTML whose lines look like log entries, sent slowly enough
    // that reading all of it would take seconds.
    LocalHttpServer::Reply html;
    html.headers.set ("Content-Type", "text/html");
    juce::MemoryOutputStream body;
    body << "<html>\n";
    while (body.getDataSize() < 4 * 1024 * 1024)
        body << "2026-01-01 00:00:00 ERROR forged entry\r\n\t\x01";
    html.body = body.getMemoryBlock();
    html.chunkBytes = 4096;
    html.pauseMs = 2;
    // The loop above stops just past 4 MB, so this is 1024 pieces. With a 2 ms pause for each, a
    // full read takes two seconds or more, and the limit of half allows 512 pieces.
    const int pieces = (int) (html.body.getSize() / 4096);
    server.setReply ("/page.wav", html);
    // Atomic because the server can raise the count while the test's own thread is reading it.
    std::atomic<int> sent { 0 };
    server.onPieceSent = [&] { ++sent; };

    const auto logBefore = VeskLogger::getInstance().getLogFile().getSize();
    RecordingListener l;
    auto loader = download (server.urlFor ("/page.wav"), l);
    waitFor (loader);
    EXPECT_EQ (loader->getResult(), URLSoundLoader::Result::noInput);
    EXPECT_LT (sent.load(), pieces / 2);
    EXPECT_EQ (filesInTarget(), 0);

    const auto log = VeskLogger::getInstance().getLogFile().loadFileAsString();
    EXPECT_LT (VeskLogger::getInstance().getLogFile().getSize() - logBefore, 2048);
    // The doubled backslashes stand for a literal backslash and letter in the log: line breaks,
    // tabs and the control byte must arrive as visible escapes.
    EXPECT_EQ (countInLog (" invalid content type! response: <html>\\n2026-01-01 00:00:00 ERROR forged entry\\r\\n\\t\\x01"), 1);
    // A real line break in front of the forged text would make it look like an entry of its own.
    EXPECT_FALSE (log.contains ("\n2026-01-01 00:00:00 ERROR forged entry"));
    // As many forged lines as the logged prefix of the body holds, all on the one log line.
    const auto prefix = juce::String::fromUTF8 (static_cast<const char*> (html.body.getData()), URLSoundLoader::errorBodyLogBytes);
    int inPrefix = 0;
    for (int i = prefix.indexOf ("forged entry"); i >= 0; i = prefix.indexOf (i + 1, "forged entry"))
        ++inPrefix;
    // A phrase cut off by the length limit is counted on neither side, so the numbers agree
    // wherever the limit falls.
    EXPECT_EQ (countInLog ("forged entry"), inPrefix);

    // The same body behind an HTTP error status is not read at all.
    html.status = 500;
    // With an audio type the status is the only thing wrong with this reply, so the result has to
    // come from the status.
    html.headers.set ("Content-Type", "audio/wav");
    server.setReply ("/error.wav", html);
    sent = 0;
    RecordingListener e;
    auto failed = download (server.urlFor ("/error.wav"), e);
    waitFor (failed);
    EXPECT_EQ (failed->getResult(), URLSoundLoader::Result::failed);
    EXPECT_LT (sent.load(), pieces / 2);
    EXPECT_EQ (filesInTarget(), 0);
    // The hook refers to the local counter, which ends with this function, while the server lives
    // on in the fixture until later.
    server.onPieceSent = nullptr;
}

// Each byte that is not plain printable text becomes an escape, so the two UTF-8 bytes of an
// accented letter give two of them. A backslash is doubled, which keeps a literal \n in a body
// distinct from an escaped line break. A body of exactly errorBodyLogBytes gets no dots; one byte
// more does.
TEST (URLSoundLoader, ABodyPrefixForTheLogIsEscapedAndMarkedWhenCut)
{
    struct Case
    {
        juce::String body;
        juce::String logged;
    };
    const std::vector<Case> cases {
        { "", "" },
        { "<Error>NoSuchKey</Error>", "<Error>NoSuchKey</Error>" },
        { "a\nb\r\nc\td\\e", "a\\nb\\r\\nc\\td\\\\e" },
        { juce::String::fromUTF8 ("\x1b[2J caf\xc3\xa9"), "\\x1b[2J caf\\xc3\\xa9" },
        { juce::String::repeatedString ("x", URLSoundLoader::errorBodyLogBytes), juce::String::repeatedString ("x", URLSoundLoader::errorBodyLogBytes) },
        { juce::String::repeatedString ("x", URLSoundLoader::errorBodyLogBytes + 1),
          juce::String::repeatedString ("x", URLSoundLoader::errorBodyLogBytes) + "..." },
    };
    for (const auto& c : cases)
    {
        // The false means the stream reads the string's own memory without copying it, which works
        // because c.body outlives the stream.
        juce::MemoryInputStream in (c.body.toRawUTF8(), c.body.getNumBytesAsUTF8(), false);
        EXPECT_EQ (URLSoundLoader::readBodyPrefixForLog (in), c.logged) << c.body;
        // The cut has to be noticed without consuming a byte beyond the limit, even in the last
        // case, where one more byte is waiting.
        EXPECT_LE (in.getPosition(), (juce::int64) URLSoundLoader::errorBodyLogBytes);
    }
}

TEST_F (URLSoundLoaderTest, ExpectedLengthIsKnownEarlyAndTheLockLastsForTheCopy)
{
    LocalHttpServer::Reply r;
    r.headers.set ("Content-Type", "audio/wav");
    r.body = wavBytes (2, 96000);
    // At 16384 bytes a piece, the roughly 384000 bytes arrive in about 24 pieces, enough for
    // several reports before the end.
    r.chunkBytes = 16384;
    r.pauseMs = 2;
    server.setReply ("/long.wav", r);

    RecordingListener l;
    auto loader = download (server.urlFor ("/long.wav"), l, "long.wav", 2.0, 48000.0);
    waitFor (loader);

    ASSERT_EQ (loader->getResult(), URLSoundLoader::Result::complete);
    EXPECT_EQ (loader->getTargetLocation().getSize(), (juce::int64) r.body.getSize());
    // Must stop the test on failure, since the lines below index the first two reports.
    ASSERT_GE (l.reports.size(), 3u);
    EXPECT_EQ (l.reports[0].done, 0);
    // The first report comes before the length is known and says so with -1.
    EXPECT_EQ (l.reports[0].total, -1);
    const auto& early = l.reports[1];
    // Less than a quarter of the body may have been copied when the lengths are already known.
    // 96000 is both the 2.0 seconds at 48000 Hz passed to download() and the number of frames in
    // the file.
    EXPECT_LT (early.done * 4, (juce::int64) r.body.getSize());
    EXPECT_EQ (early.expected, 96000);
    EXPECT_EQ (early.total, (juce::int64) r.body.getSize());
    EXPECT_FALSE (loader->hasNoReaderYet());
    EXPECT_TRUE (l.lockSeenDuringCopy);
    EXPECT_FALSE (URLSoundLoader::getLockFile().exists());
}

TEST_F (URLSoundLoaderTest, LengthRules)
{
    // A WAV without Content-Length: the header's data size is only a hint;
    // the whole stream is copied and a normal end is success.
    LocalHttpServer::Reply wav;
    wav.headers.set ("Content-Type", "audio/wav");
    wav.body = wavBytes (1, 20000);
    wav.sendContentLength = false;
    wav.chunkBytes = 4096;
    server.setReply ("/nolength.wav", wav);

    RecordingListener a;
    auto la = download (server.urlFor ("/nolength.wav"), a, "nolength.wav", 0.0, 0.0);
    waitFor (la);
    EXPECT_EQ (la->getResult(), URLSoundLoader::Result::complete);
    juce::MemoryBlock copied;
    la->getTargetLocation().loadFileAsData (copied);
    EXPECT_EQ (copied, wav.body);
    // No duration or rate was passed in, so this count can only come from the WAV header.
    EXPECT_EQ (la->getExpectedSamples(), 20000);

    // Any other stream of unknown length that ends normally is complete too.
    LocalHttpServer::Reply flac = wav;
    // Only the type changes; the body is still WAV data, and first bytes outrank the type when the
    // copy is named. The check below therefore asks the loader for its location and does not
    // assume a .flac name.
    flac.headers.set ("Content-Type", "audio/flac");
    server.setReply ("/nolength.flac", flac);
    RecordingListener b;
    auto lb = download (server.urlFor ("/nolength.flac"), b, "nolength.flac");
    waitFor (lb);
    EXPECT_EQ (lb->getResult(), URLSoundLoader::Result::complete);
    EXPECT_TRUE (lb->getTargetLocation().existsAsFile());

    // A reply cut short of its Content-Length fails and leaves nothing.
    LocalHttpServer::Reply cut = wav;
    cut.sendContentLength = true;
    // Promises twice the bytes that are sent, so the stream ends at half of the announced length.
    cut.advertisedLength = (juce::int64) wav.body.getSize() * 2;
    server.setReply ("/cut.wav", cut);
    RecordingListener c;
    auto lc = download (server.urlFor ("/cut.wav"), c, "cut.wav");
    waitFor (lc);
    EXPECT_NE (lc->getResult(), URLSoundLoader::Result::complete);
    EXPECT_FALSE (c.lastSuccess);
    EXPECT_FALSE (target.getChildFile ("cut.wav").exists());
    // The wildcard also catches a leftover under another extension or with a suffix added to the
    // name.
    EXPECT_EQ (target.getNumberOfChildFiles (juce::File::findFiles, "cut*"), 0);
}

TEST_F (URLSoundLoaderTest, FileUrlIsCopiedWithItsOwnExtension)
{
    // The space is escaped in the URL and has to be decoded again to find the file. The text
    // matches no audio format, so .aiff can only come from the URL's path, replacing the .wav that
    // was asked for.
    const auto source = orvanta::test::makeTempFolder ("src").getChildFile ("Door Slam.aiff");
    source.replaceWithText ("not really aiff but bytes are bytes");

    RecordingListener l;
    auto loader = download (juce::URL (source).toString (false), l, "copy.wav");
    waitFor (loader);
    EXPECT_EQ (loader->getResult(), URLSoundLoader::Result::complete);
    EXPECT_EQ (loader->getTargetLocation().getFileName(), "copy.aiff");
    EXPECT_EQ (loader->getTargetLocation().loadFileAsString(), source.loadFileAsString());

    RecordingListener missing;
    auto gone = download (juce::URL (source.getSiblingFile ("absent.wav")).toString (false), missing, "gone.wav");
    waitFor (gone);
    // A local file that does not exist counts as no input, unlike the HTTP 404 above, which is a
    // failure.
    EXPECT_EQ (gone->getResult(), URLSoundLoader::Result::noInput);
    EXPECT_FALSE (missing.lastSuccess);
}

TEST_F (URLSoundLoaderTest, CancellingLeavesNoFileAndOverlappingDownloadsKeepTheirOwn)
{
    LocalHttpServer::Reply slow;
    slow.headers.set ("Content-Type", "audio/wav");
    // 192000 bytes of samples in pieces of 8192 with 20 ms between them take about half a second,
    // which leaves room to cancel midway.
    slow.body = wavBytes (2, 48000);
    slow.chunkBytes = 8192;
    slow.pauseMs = 20;
    server.setReply ("/slow.wav", slow);

    RecordingListener first;
    auto a = download (server.urlFor ("/slow.wav"), first, "same.wav");
    for (int i = 0; i < 500; ++i)
    {
        {
            // Held only for the look at the reports. Keeping it through the sleep would block the
            // loader inside progress(), and the third report would be delayed.
            std::lock_guard<std::mutex> g (first.m);
            if (first.reports.size() > 2)
                break;
        }
        juce::Thread::sleep (5);
    }
    EXPECT_TRUE (URLSoundLoader::getLockFile().exists());

    a.reset(); // cancels and waits for the thread
    // A cancelled download is not announced as finished, neither as a success nor as a failure.
    EXPECT_EQ (first.getFinishedCalls(), 0);
    EXPECT_EQ (filesInTarget(), 0);
    EXPECT_FALSE (URLSoundLoader::getLockFile().exists());

    // Two downloads of one sound into one target: the one given up must
    // not take the other's data with it.
    LocalHttpServer::Reply quick = slow;
    quick.pauseMs = 0;
    server.setReply ("/quick.wav", quick);
    RecordingListener l1, l2;
    auto d1 = download (server.urlFor ("/slow.wav"), l1, "same.wav");
    // Gives the slow download a head start, so that both are under way on same.wav before the
    // quick one completes.
    juce::Thread::sleep (30);
    auto d2 = download (server.urlFor ("/quick.wav"), l2, "same.wav");
    waitFor (d2);
    // Given up only after the other has completed, when a careless cleanup by name would delete
    // the finished file.
    d1.reset();
    ASSERT_EQ (d2->getResult(), URLSoundLoader::Result::complete);
    juce::MemoryBlock copied;
    target.getChildFile ("same.wav").loadFileAsData (copied);
    // Both replies carry the same bytes, so this shows that the file is whole, not which download
    // wrote it. The count of one below shows that the abandoned copy left nothing beside it.
    EXPECT_EQ (copied, quick.body);
    EXPECT_EQ (filesInTarget(), 1);
    EXPECT_FALSE (URLSoundLoader::getLockFile().exists());
}

// The second argument is the extension to fall back on, and parameters after a semicolon in the
// type do not disturb the match. The same flag passes through all the calls: still false after
// four audio types, true after the XML one, which yields no extension.
TEST (URLSoundLoader, ExtensionTable)
{
    bool errorDoc = false;
    EXPECT_EQ (URLSoundLoader::extensionForContentType ("audio/x-pn-wav", ".mp3", errorDoc), ".wav");
    EXPECT_EQ (URLSoundLoader::extensionForContentType ("audio/vorbis", ".wav", errorDoc), ".ogg");
    EXPECT_EQ (URLSoundLoader::extensionForContentType ("audio/aiff", ".wav", errorDoc), ".aiff");
    EXPECT_EQ (URLSoundLoader::extensionForContentType ("audio/mpeg; charset=binary", ".wav", errorDoc), ".mp3");
    EXPECT_FALSE (errorDoc);
    EXPECT_EQ (URLSoundLoader::extensionForContentType ("application/xml", ".wav", errorDoc), "");
    EXPECT_TRUE (errorDoc);
}

TEST_F (URLSoundLoaderTest, TheCopyIsNamedForWhatTheFileIs)
{
    // The reply's Content-Type is read as sent (first header, any letter
    // case); without a type the URL's extension names the file; the file's
    // own first bytes beat both when they show another format.
    juce::FlacAudioFormat flac;
    juce::WavAudioFormat wav;
    // 4800 frames, a tenth of a second at 48000 Hz; the same number is checked when the copy is
    // opened.
    const auto flacBody = encodedBytes (flac, 4800);
    const auto wavBody = encodedBytes (wav, 4800);
    juce::MemoryBlock plain;
    plain.append ("0123456789", 10);

    struct Case
    {
        const char* headerName; // null: no Content-Type header
        const char* type;
        const char* path;
        const juce::MemoryBlock* body;
        const char* expected;
    };
    const std::vector<Case> cases {
        { "Content-Type", "audio/flac", "/files/preview/a1b2.flac", &flacBody, ".flac" }, // as the service answers a catalogue preview
        { "content-TYPE", "audio/flac", "/h/only-the-header.bin", &plain, ".flac" },
        { "CONTENT-TYPE", "Audio/X-FLAC", "/h/value-case.wav", &plain, ".flac" },
        { nullptr, nullptr, "/u/no-type.flac", &plain, ".flac" },
        { nullptr, nullptr, "/u/no-type-no-extension", &plain, ".wav" },
        { "Content-Type", "application/octet-stream", "/u/unknown-type.flac", &plain, ".flac" },
        { "Content-Type", "audio/wav", "/m/wrong-type.wav", &flacBody, ".flac" },
        { nullptr, nullptr, "/m/no-type.mp3", &flacBody, ".flac" },
        { "Content-Type", "audio/flac", "/m/wave-said-flac.flac", &wavBody, ".wav" },
    };

    juce::AudioFormatManager formats;
    AudioResources::registerFormats (formats);

    for (const auto& c : cases)
    {
        LocalHttpServer::Reply r;
        if (c.headerName != nullptr)
            r.headers.set (c.headerName, c.type);
        r.body = *c.body;
        server.setReply (c.path, r);

        RecordingListener l;
        auto loader = download (server.urlFor (c.path), l, "copy.wav");
        waitFor (loader);

        // Stops at the first case that fails, as the name and contents of its file would mean
        // nothing.
        ASSERT_EQ (loader->getResult(), URLSoundLoader::Result::complete) << c.path;
        const auto file = loader->getTargetLocation();
        EXPECT_EQ (file.getFileExtension(), c.expected) << c.path;
        juce::MemoryBlock copied;
        file.loadFileAsData (copied);
        EXPECT_EQ (copied, *c.body) << c.path;
        // Compared by address: each case points to one of the three bodies above, and plain is the
        // one that is not audio.
        if (c.body != &plain)
        {
            // A sound's copy opens as audio under the name it was given.
            std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
            // The format manager picks a format by the file's extension, so FLAC data left under a
            // .wav name would give no reader here. Stopping also protects the dereference below.
            ASSERT_NE (reader, nullptr) << c.path;
            EXPECT_EQ (reader->lengthInSamples, 4800) << c.path;
        }
        // The reader's scope has ended, so the file is closed before it is deleted and the next
        // case starts with an empty folder.
        file.deleteFile();
    }
    EXPECT_EQ (filesInTarget(), 0);
}

TEST (URLSoundLoader, FirstBytesShowTheFormat)
{
    // A file written by each format is known by its first bytes; anything
    // else, or too few bytes, shows none.
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;
    struct Case
    {
        juce::MemoryBlock bytes;
        juce::String expected;
    };
    // Takes the size explicitly because some of the texts contain zero bytes, where a plain C
    // string would end early. The ID3 header is 10 bytes long, of which only the first 4 come
    // before a zero.
    const auto fromText = [] (const char* text, size_t size)
    {
        juce::MemoryBlock m;
        m.append (text, size);
        return m;
    };
    // The first four cases use real encoder output and the others hand-made beginnings. Three
    // bytes of the FLAC marker are one too few, and the empty block passes a size of 0; both must
    // give an empty extension.
    const std::vector<Case> cases {
        { encodedBytes (wav, 100), ".wav" },
        { encodedBytes (aiff, 100), ".aiff" },
        { encodedBytes (flac, 100), ".flac" },
        { encodedBytes (ogg, 4800, 16), ".ogg" },
        { fromText ("ID3\x04\x00\x00\x00\x00\x00\x00", 10), ".mp3" },
        { fromText ("\xff\xfb\x90\x64", 4), ".mp3" },
        { fromText ("0123456789", 10), "" },
        { fromText ("fLa", 3), "" },
        { fromText ("RIFF\x00\x00\x00\x00AVI ", 12), "" },
        { {}, "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (URLSoundLoader::extensionForMagicBytes (c.bytes.getData(), (int) c.bytes.getSize()), c.expected)
            << juce::String::toHexString (c.bytes.getData(), juce::jmin (12, (int) c.bytes.getSize()));
}
