// Metadata written back into audio files, and the batch commands over result
// rows: relinking moved files, deleting sound documents, the row order.

#include "CollectionStoreFixture.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_graphics/juce_graphics.h>

#include <filesystem>

using namespace orvanta::test;

namespace
{
// The search runs over the block's full size, so zero bytes inside the audio data do not end it
// early. The terminator of the text is not part of the match.
bool containsBytes (const juce::MemoryBlock& data, const char* text)
{
    const auto* begin = static_cast<const char*> (data.getData());
    const auto* end = begin + data.getSize();
    return std::search (begin, end, text, text + std::strlen (text)) != end;
}

// RIFF sizes are little-endian, which is the order writeInt uses; the cast keeps the bit pattern.
void appendLE32 (juce::MemoryOutputStream& out, juce::uint32 v) { out.writeInt ((int) v); }

// A chunk of a RIFF file: four-character code and body.
struct RiffChunk
{
    std::string code;
    juce::MemoryBlock body;
};

// The chunks are collected in an inner stream first because the RIFF size stands in front of them.
// That size counts "WAVE" and the chunks, but not the eight bytes of "RIFF" and the size itself.
juce::MemoryBlock riffFile (const std::vector<RiffChunk>& chunks)
{
    juce::MemoryOutputStream inner;
    inner.write ("WAVE", 4);
    for (auto& c : chunks)
    {
        inner.write (c.code.data(), 4);
        appendLE32 (inner, (juce::uint32) c.body.getSize());
        inner.write (c.body.getData(), c.body.getSize());
        // Chunks start at even offsets. The pad byte is left out of the chunk's own size but is
        // counted in the RIFF size: the 7-byte "abcd" body is stored with size 7 and takes 8
        // bytes.
        if (c.body.getSize() % 2 == 1)
            inner.writeByte (0);
    }
    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    appendLE32 (out, (juce::uint32) inner.getDataSize());
    out.write (inner.getData(), inner.getDataSize());
    return out.getMemoryBlock();
}

// The top-level chunks of a RIFF file by code (the first of each).
std::map<std::string, juce::MemoryBlock> riffChunks (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    std::map<std::string, juce::MemoryBlock> out;
    auto* bytes = static_cast<const char*> (data.getData());
    // The first 12 bytes are "RIFF", the size and "WAVE". The loop ends when fewer than the 8
    // bytes of a chunk header are left.
    for (size_t pos = 12; pos + 8 <= data.getSize();)
    {
        const std::string code (bytes + pos, 4);
        const auto length = (size_t) juce::ByteOrder::littleEndianInt (bytes + pos + 4);
        // The body is cut to the bytes that are really there, so a size pointing past the end of
        // the file does not read outside the block.
        if (out.count (code) == 0)
            out[code] = juce::MemoryBlock (bytes + pos + 8, juce::jmin (length, data.getSize() - pos - 8));
        // Steps over header, body and pad byte: a body of 7 bytes moves the position by 8 + 7 + 1
        // = 16.
        pos += 8 + length + (length % 2);
    }
    return out;
}

// The 16-byte body for mono 16-bit PCM at 48 kHz. The fields must agree with each other: 2 bytes
// per frame, and 48000 * 2 = 96000 bytes per second.
juce::MemoryBlock pcmFormat()
{
    juce::MemoryOutputStream f;
    f.writeShort (1);
    f.writeShort (1);
    f.writeInt (48000);
    f.writeInt (96000);
    f.writeShort (2);
    f.writeShort (16);
    return f.getMemoryBlock();
}

juce::MemoryBlock samples (int count)
{
    juce::MemoryOutputStream s;
    // The values rise by 37 and wrap at 3000, for example 2997 at index 81 and 34 at index 82, so
    // a lost or shifted sample changes the data chunk.
    for (int i = 0; i < count; ++i)
        s.writeShort ((short) (i * 37 % 3000));
    return s.getMemoryBlock();
}

// A "bext" body holding only a time reference.
juce::MemoryBlock bextWithTimeReference (juce::uint32 reference)
{
    // 602 bytes is the fixed part of a bext body. The time reference follows description (256),
    // originator (32), originator reference (32), date (10) and time (8), which add up to offset
    // 338.
    juce::MemoryBlock body (602, true);
    auto* p = static_cast<char*> (body.getData()) + 338;
    // Stores the least significant byte first, whatever the machine's own order: 48000 is 0xBB80
    // and becomes 80 BB 00 00.
    for (int i = 0; i < 4; ++i)
        p[i] = (char) ((reference >> (8 * i)) & 0xff);
    return body;
}

// Reads the low 32 bits of the time reference, the same four bytes that bextWithTimeReference
// fills. A body that ends before offset 342 gives 0.
juce::uint32 timeReferenceOf (const juce::MemoryBlock& bext)
{
    return bext.getSize() >= 342 ? (juce::uint32) juce::ByteOrder::littleEndianInt (static_cast<const char*> (bext.getData()) + 338) : 0u;
}

// The field starts after the 256-byte description and the 32-byte originator, at 288. It need not
// end with a zero when it is full, hence the limit of 32 characters.
juce::String originatorRefOf (const juce::MemoryBlock& bext)
{
    return bext.getSize() >= 320 ? juce::String (static_cast<const char*> (bext.getData()) + 288, 32) : juce::String();
}

// The record starts out dirty, so writeSoundToDiskIfDirty has something to write. Its id comes
// from the file name: "clean.wav" gives "wb-clean", which a later test uses to find the document.
VeskSound soundFor (const juce::File& file)
{
    VeskSound s;
    s.tree.setProperty (SoundFields::veskUUID, "wb-" + file.getFileNameWithoutExtension(), nullptr);
    s.tree.setProperty (SoundFields::userId, "user1", nullptr);
    s.tree.setProperty (SoundFields::filePath, file.getFullPathName(), nullptr);
    s.tree.setProperty (SoundFields::description, "Door slam, heavy", nullptr);
    s.tree.setProperty (SoundFields::dirty, 1, nullptr);
    return s;
}

// A file written by the framework's own writer of a format.
juce::File writeWithFramework (juce::AudioFormat& format, const juce::File& file)
{
    // An output stream on an existing file appends to it, so an old file has to go first.
    file.deleteFile();
    auto stream = file.createOutputStream();
    // The writer takes over the stream only when it is created. The unique_ptr therefore lets go
    // of it after the null check; released earlier, the stream would leak when the format refuses
    // the settings.
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), 44100.0, 1, 16, {}, 0));
    if (writer == nullptr)
        return {};
    stream.release();
    // 4410 samples at 44.1 kHz are a tenth of a second, the length the AIFF test looks for
    // afterwards. The writer is destroyed on return, which completes the file before the caller
    // reads it.
    juce::AudioBuffer<float> buffer (1, 4410);
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        buffer.setSample (0, i, std::sin ((float) i * 0.05f) * 0.5f);
    writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    return file;
}

class WriteBackTest : public CollectionStoreTest
{
protected:
    void SetUp() override
    {
        // The base fixture is set up first, as these tests need its database along with the
        // folder.
        CollectionStoreTest::SetUp();
        folder = makeTempFolder ("writeback");
    }

    juce::File wavFile (const juce::String& name)
    {
        auto file = folder.getChildFile (name);
        // Each chunk has a part in the checks: the bext carries a time reference that must
        // survive, "abcd" is a chunk with an unknown code and an odd length, and the samples must
        // come back byte for byte.
        const auto data = riffFile (
            { { "fmt ", pcmFormat() }, { "bext", bextWithTimeReference (48000) }, { "abcd", juce::MemoryBlock ("keep me", 7) }, { "data", samples (2000) } });
        file.replaceWithData (data.getData(), data.getSize());
        return file;
    }

    juce::File folder;
};
} // namespace

TEST_F (WriteBackTest, AWavGetsNewBextAndIxmlWithEveryOtherChunkAndSampleKept)
{
    auto file = wavFile ("door.wav");
    const auto before = riffChunks (file);
    auto sound = soundFor (file);

    // The empty third argument means no picture, which is why no "ID3 " chunk is expected below.
    ASSERT_TRUE (db->doMetadataReplacement (file, &sound, {}));
    const auto after = riffChunks (file);
    EXPECT_EQ (after.at ("data"), before.at ("data"));
    EXPECT_EQ (after.at ("fmt "), before.at ("fmt "));
    EXPECT_EQ (after.at ("abcd"), before.at ("abcd"));
    ASSERT_EQ (after.count ("iXML"), 1u);
    // The bext is rebuilt with the new description, yet the time reference has to be taken over
    // from the old one, since it places the recording on its timeline.
    EXPECT_EQ (timeReferenceOf (after.at ("bext")), 48000u);
    EXPECT_TRUE (juce::String (static_cast<const char*> (after.at ("bext").getData()), 256).startsWith ("Door slam, heavy"));
    EXPECT_EQ (after.count ("ID3 "), 0u);

    // A second write gets a new originator reference.
    const auto firstRef = originatorRefOf (after.at ("bext"));
    ASSERT_TRUE (db->doMetadataReplacement (file, &sound, {}));
    EXPECT_NE (originatorRefOf (riffChunks (file).at ("bext")), firstRef);
    // A full 32 characters shows that the comparison above was made with a real reference and not
    // with an empty field.
    EXPECT_EQ (firstRef.length(), 32);
}

TEST_F (WriteBackTest, AnAiffGetsOnlyItsIxmlChunk)
{
    juce::AiffAudioFormat aiff;
    auto file = writeWithFramework (aiff, folder.getChildFile ("door.aif"));
    ASSERT_TRUE (file.existsAsFile());
    auto sound = soundFor (file);
    juce::MemoryBlock before;
    file.loadFileAsData (before);

    // The picture file does not exist. That must neither stop the metadata from being written nor
    // add a picture chunk.
    ASSERT_TRUE (db->doMetadataReplacement (file, &sound, folder.getChildFile ("no-such-picture.png")));
    juce::MemoryBlock after;
    file.loadFileAsData (after);
    // riffChunks cannot read an AIFF, whose container is big-endian and begins with FORM, so the
    // codes are searched for in the raw bytes.
    EXPECT_TRUE (containsBytes (after, "iXML"));
    EXPECT_FALSE (containsBytes (after, "bext"));
    EXPECT_FALSE (containsBytes (after, "ID3 "));
    EXPECT_TRUE (containsBytes (before, "SSND"));

    // Still an AIFF with the same samples.
    juce::AudioFormatManager manager;
    manager.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (manager.createReaderFor (file));
    ASSERT_NE (reader, nullptr);
    EXPECT_TRUE (reader->getFormatName().startsWith ("AIFF"));
    EXPECT_EQ (reader->lengthInSamples, 4410);
}

TEST_F (WriteBackTest, EmbeddingAPictureAddsAnId3ChunkToAWavOnly)
{
    juce::Image picture (juce::Image::RGB, 8, 8, true);
    picture.clear (picture.getBounds(), juce::Colours::orange);
    auto pictureFile = folder.getChildFile ("cover.png");
    {
        // The inner block closes the stream, so the whole PNG is on disk before it is embedded.
        juce::FileOutputStream out (pictureFile);
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (picture, out));
    }

    auto wav = wavFile ("pictured.wav");
    auto wavSound = soundFor (wav);
    db->embedImageInFile (wavSound, pictureFile);
    const auto chunks = riffChunks (wav);
    ASSERT_EQ (chunks.count ("ID3 "), 1u);
    // An ID3v2 tag header alone takes 10 bytes, so a larger chunk holds more than an empty tag.
    EXPECT_GT (chunks.at ("ID3 ").getSize(), 10u);
    EXPECT_EQ (chunks.count ("abcd"), 1u);

    juce::AiffAudioFormat aiff;
    auto aif = writeWithFramework (aiff, folder.getChildFile ("pictured.aif"));
    auto aifSound = soundFor (aif);
    // For an AIFF the picture is passed over, but the call still writes the iXML chunk.
    db->embedImageInFile (aifSound, pictureFile);
    juce::MemoryBlock data;
    aif.loadFileAsData (data);
    EXPECT_FALSE (containsBytes (data, "ID3 "));
    EXPECT_TRUE (containsBytes (data, "iXML"));
}

// A FLAC file and a read-only WAV file are refused: not rewritten, and the sound stays dirty.
TEST_F (WriteBackTest, RefusedFilesAreLeftAsTheyWereAndTheirSoundsStayDirty)
{
    juce::FlacAudioFormat flac;
    const auto flacFile = writeWithFramework (flac, folder.getChildFile ("door.flac"));
    const auto lockedFile = wavFile ("locked.wav");
    std::filesystem::permissions (lockedFile.getFullPathName().toStdString(), std::filesystem::perms::owner_read | std::filesystem::perms::group_read);

    // Both refusals go through the same steps. doMetadataReplacement has to report the failure,
    // and writeSoundToDiskIfDirty must leave the dirty mark at 1 so that the edit is not taken as
    // saved.
    for (auto& file : { flacFile, lockedFile })
    {
        ASSERT_TRUE (file.existsAsFile());
        juce::MemoryBlock before, after;
        file.loadFileAsData (before);
        auto sound = soundFor (file);

        EXPECT_FALSE (db->doMetadataReplacement (file, &sound, {})) << file.getFileName();
        db->writeSoundToDiskIfDirty (sound);
        file.loadFileAsData (after);
        EXPECT_EQ (after, before) << file.getFileName();
        EXPECT_EQ ((int) sound.tree.getProperty (SoundFields::dirty), 1) << file.getFileName();
    }
    std::filesystem::permissions (lockedFile.getFullPathName().toStdString(), std::filesystem::perms::owner_all);
}

TEST_F (WriteBackTest, AWrittenSoundIsMarkedCleanInItsDocument)
{
    auto file = wavFile ("clean.wav");
    auto sound = soundFor (file);
    // The document has to be in the store before the write; otherwise there would be nothing in
    // which to see the mark change.
    db->queueSoundForFlush (sound);
    ASSERT_TRUE (db->flushQueuedSounds());

    db->writeSoundToDiskIfDirty (sound);
    EXPECT_EQ ((int) sound.tree.getProperty (SoundFields::dirty), 0);
    auto document = sounds().findOne (driver::DocumentBuilder().append ("veskUUID", "wb-clean").build());
    ASSERT_TRUE (document.has_value());
    // The stored value is text, not a number. The fallback string makes a value of another type
    // show up in the failure message, whereas the int cast on the tree above would accept either.
    EXPECT_EQ ((*document)["dirty"].asStringOr ("<not text>"), "0");
}

TEST_F (WriteBackTest, RelinkingFindsTheFileByTheNameAfterEitherSeparator)
{
    auto moved = folder.getChildFile ("library");
    // Two files differ only in the case of their names, and the one that matches exactly lies in a
    // hidden folder. A search that ignores case or skips hidden folders would give a wrong result.
    moved.getChildFile ("sub/Boom.wav").create();
    moved.getChildFile ("x/.hidden/boom.wav").create();

    struct Case
    {
        const char* stored;
        bool found;
    };
    // Only the part after the last separator is compared, with both "\" and "/" accepted:
    // "C:\old\boom.wav" is looked up as "boom.wav". "BOOM.wav" matches neither file on disk, and
    // "gone.wav" does not exist.
    for (auto& c : { Case { "C:\\old\\boom.wav", true }, Case { "/old/place/boom.wav", true }, Case { "boom.wav", true }, Case { "C:\\old\\BOOM.wav", false },
                     Case { "C:\\old\\gone.wav", false } })
    {
        VeskSound s;
        s.tree.setProperty (SoundFields::veskUUID, "rl", nullptr);
        s.tree.setProperty (SoundFields::filePath, c.stored, nullptr);
        // Cleared here so that a true value after the call can only come from relinkSound.
        s.changed = false;
        EXPECT_EQ (db->relinkSound (s, moved), c.found) << c.stored;
        if (c.found)
        {
            EXPECT_EQ (s.getProperty (SoundFields::filePath).toString(), moved.getChildFile ("x/.hidden/boom.wav").getFullPathName()) << c.stored;
            EXPECT_TRUE (s.changed);
        }
    }

    // A file that is still where it was needs nothing.
    auto here = soundFor (wavFile ("here.wav"));
    const auto path = here.getProperty (SoundFields::filePath).toString();
    // The folder being searched holds no "here.wav", so success comes from the stored path itself
    // being valid.
    EXPECT_TRUE (db->relinkSound (here, moved));
    EXPECT_EQ (here.getProperty (SoundFields::filePath).toString(), path);
}

TEST_F (WriteBackTest, DeletingASoundDocumentRemovesOnlyTheRecordOwnersDocument)
{
    // Two documents share one id and path and differ in their owner, so a deletion by id alone
    // would take both or the wrong one.
    for (auto* owner : { "user2", "user1" })
        sounds().insertOne (driver::DocumentBuilder().append ("veskUUID", "twice").append ("userId", owner).append ("filePath", "/s/t.wav").build());
    VeskSound s;
    s.tree.setProperty (SoundFields::veskUUID, "twice", nullptr);
    s.tree.setProperty (SoundFields::userId, "user1", nullptr);

    auto countOf = [this] (const char* owner)
    { return sounds().countDocuments (driver::DocumentBuilder().append ("veskUUID", "twice").append ("userId", owner).build()); };
    db->deleteSoundDocument (&s);
    EXPECT_EQ (countOf ("user1"), 0);
    // By now user1's document is gone. Repeating the call must not fall through to the one that
    // belongs to user2.
    db->deleteSoundDocument (&s);
    EXPECT_EQ (countOf ("user2"), 1);
    // A null sound has to be accepted without any effect.
    db->deleteSoundDocument (nullptr);
}

namespace
{
// Keeps the latest progress count and can ask for a stop once that count is reached. The count is
// atomic because the batch may report from its own thread while the test reads it.
struct RecordingDelegate : BatchThreadDelegate
{
    void batchProgress (int count) override { last = count; }
    // A limit of 0 means the batch is never cancelled.
    bool shouldCancelBatch() override { return cancelAfter > 0 && last >= cancelAfter; }
    std::atomic<int> last { 0 };
    int cancelAfter = 0;
};
} // namespace

TEST_F (WriteBackTest, ABatchVisitsRowsFromTheLastToTheFirstAndSkipsRowsPastTheEnd)
{
    ResultSoundList list;
    for (int i = 0; i < 9; ++i)
    {
        VeskSound s;
        s.tree.setProperty (SoundFields::veskUUID, "row" + juce::String (i), nullptr);
        s.tree.setProperty (SoundFields::userId, "user1", nullptr);
        s.tree.setProperty (SoundFields::filePath, "/s/row" + juce::String (i) + ".wav", nullptr);
        list.sounds.add (s);
        sounds().insertOne (driver::DocumentBuilder()
                                .append ("veskUUID", ("row" + juce::String (i)).toStdString())
                                .append ("userId", "user1")
                                .append ("filePath", "/s/x.wav")
                                .build());
    }

    int finished = 0, cancelled = 0;
    struct Counter : juce::ChangeListener
    {
        // The counts live outside the listener and are held by reference, so the wait conditions
        // below can read them directly.
        explicit Counter (int& n)
            : count (n)
        {
        }
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
        int& count;
    } onFinished (finished), onCancelled (cancelled);
    db->getBatchFinished().addChangeListener (&onFinished);
    db->getBatchCancelled().addChangeListener (&onCancelled);

    RecordingDelegate delegate;
    // The ranges exclude their end: rows 2 to 4 and 7 to 8 exist, while 20 and 21 lie past the
    // nine rows. That leaves 3 + 2 = 5 sounds, the final progress count expected below.
    juce::Array<juce::Range<int>> rows { juce::Range<int> (2, 5), juce::Range<int> (7, 9), juce::Range<int> (20, 22) };
    db->startBatchOperation (rows, deleteDocuments, &delegate, {}, &list);
    // The call empties the caller's array, so a second batch needs ranges of its own.
    EXPECT_TRUE (rows.isEmpty());
    EXPECT_EQ (db->getBatchOperationKind(), (int) deleteDocuments);
    // Change messages are delivered by the message loop, so the test has to keep it running while
    // it waits.
    ASSERT_TRUE (pumpUntil ([&] { return finished == 1; }, 10000));
    EXPECT_EQ (delegate.last.load(), 5);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ (sounds().countDocuments (driver::DocumentBuilder().append ("veskUUID", ("row" + juce::String (i)).toStdString()).build()),
                   (i >= 2 && i <= 4) || i >= 7 ? 0 : 1)
            << i;

    // Cancelled after the first sound: the last range, its highest row.
    RecordingDelegate stopper;
    stopper.cancelAfter = 1;
    // Work begins in the last range at its highest row, so row 6 is deleted, the stop takes effect
    // and row 5 stays.
    juce::Array<juce::Range<int>> more { juce::Range<int> (0, 2), juce::Range<int> (5, 7) };
    db->startBatchOperation (more, deleteDocuments, &stopper, {}, &list);
    ASSERT_TRUE (pumpUntil ([&] { return cancelled == 1; }, 10000));
    EXPECT_EQ (sounds().countDocuments (driver::DocumentBuilder().append ("veskUUID", "row6").build()), 0);
    EXPECT_EQ (sounds().countDocuments (driver::DocumentBuilder().append ("veskUUID", "row5").build()), 1);
    // A cancelled batch signals its cancellation alone; the finished count still stems from the
    // first batch.
    EXPECT_EQ (finished, 1);

    // The listeners are locals of this test while the broadcasters belong to the database, so they
    // must be detached before they go out of scope.
    db->getBatchFinished().removeChangeListener (&onFinished);
    db->getBatchCancelled().removeChangeListener (&onCancelled);
}

namespace
{
// Records, at each progress call, which rows of the list the batch has just
// relinked (their "filePath" moved under the folder): the order of the work.
struct OrderDelegate : BatchThreadDelegate
{
    // The list is held by reference and must outlive the delegate.
    OrderDelegate (ResultSoundList& l, const juce::File& f)
        : list (l)
        , folder (f)
    {
    }
    void batchProgress (int count) override
    {
        counts.push_back (count);
        // The batch works on the same rows, so they are read under the list's lock.
        const juce::ScopedLock sl (list.lock);
        // A row is added once, the first time its path lies under the folder. The scan runs
        // upwards from row 0, so the recorded order is exact as long as one row changes between
        // two calls.
        for (int i = 0; i < list.sounds.size(); ++i)
            if (std::find (order.begin(), order.end(), i) == order.end()
                && juce::File (list.sounds.getReference (i).getProperty (SoundFields::filePath).toString()).isAChildOf (folder))
                order.push_back (i);
    }
    // Counts calls rather than the value passed, so a limit of 1 stops the batch after its first
    // report.
    bool shouldCancelBatch() override { return cancelAfter > 0 && (int) counts.size() >= cancelAfter; }

    ResultSoundList& list;
    juce::File folder;
    std::vector<int> counts, order;
    int cancelAfter = 0;
};

struct EndCounter : juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};
} // namespace

TEST_F (WriteBackTest, ABatchWritesATotalPerRangeOfTheSoundsThatCountAndNoneWhenCancelled)
{
    // Eight sounds whose files moved into the folder.
    ResultSoundList list;
    for (int i = 0; i < 8; ++i)
    {
        // Relinking goes by file name, so the content does not have to be audio.
        folder.getChildFile ("row" + juce::String (i) + ".wav").replaceWithText ("x");
        VeskSound s;
        s.tree.setProperty (SoundFields::veskUUID, "moved" + juce::String (i), nullptr);
        s.tree.setProperty (SoundFields::userId, "user1", nullptr);
        // Nothing exists under "/gone", which forces relinking to search the folder.
        s.tree.setProperty (SoundFields::filePath, "/gone/row" + juce::String (i) + ".wav", nullptr);
        list.sounds.add (s);
    }
    EndCounter finished, cancelled;
    db->getBatchFinished().addChangeListener (&finished);
    db->getBatchCancelled().addChangeListener (&cancelled);

    struct Case
    {
        const char* what;
        int kind;
        std::vector<std::pair<int, int>> rows; // [start, end)
        int cancelAfter;
        std::vector<int> expectedOrder; // relinking only
        std::vector<juce::String> expectedTotals;
        bool expectCancelled;
    };
    // In the first case the range with row 7 is handled before rows 4, 3 and 2, so the totals read
    // 1 and then 3. Deleted documents give totals of 0, a range reaching past the end still gives
    // one, and a cancelled batch writes none. With nothing selected the batch still reports that
    // it finished.
    const std::vector<Case> cases = {
        { "two ranges, counted", relinkFiles, { { 2, 5 }, { 7, 8 } }, 0, { 7, 4, 3, 2 }, { "Total: 1", "Total: 3" }, false },
        { "documents do not count", deleteDocuments, { { 0, 2 }, { 5, 7 } }, 0, {}, { "Total: 0", "Total: 0" }, false },
        { "a range past the end", deleteDocuments, { { 6, 12 } }, 0, {}, { "Total: 0" }, false },
        { "cancelled after the first row", relinkFiles, { { 0, 2 }, { 5, 7 } }, 1, { 6 }, {}, true },
        { "nothing selected", relinkFiles, {}, 0, {}, {}, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The log grows across the cases, so its length is noted and only the text added after it
        // is examined.
        const auto logBefore = DatabaseTestEnvironment::readLog().length();
        const int finishedBefore = finished.count, cancelledBefore = cancelled.count;
        OrderDelegate delegate (list, folder);
        delegate.cancelAfter = c.cancelAfter;
        juce::Array<juce::Range<int>> rows;
        for (const auto& r : c.rows)
            rows.add ({ r.first, r.second });
        db->startBatchOperation (rows, c.kind, &delegate, folder.getFullPathName(), &list);
        // Either kind of end stops the wait, so a wrong one fails the counts below instead of
        // running into the timeout.
        ASSERT_TRUE (pumpUntil ([&] { return finished.count + cancelled.count > finishedBefore + cancelledBefore; }, 10000));
        // Delivers messages that are still queued, so an unwanted second end signal would be
        // counted too.
        pumpPostedMessages();

        EXPECT_EQ (finished.count - finishedBefore, c.expectCancelled ? 0 : 1);
        EXPECT_EQ (cancelled.count - cancelledBefore, c.expectCancelled ? 1 : 0);
        std::vector<juce::String> totals;
        for (auto& line : juce::StringArray::fromLines (DatabaseTestEnvironment::readLog().substring (logBefore)))
            if (line.startsWith ("Total: "))
                totals.push_back (line);
        EXPECT_EQ (totals, c.expectedTotals);
        if (c.kind == relinkFiles)
        {
            EXPECT_EQ (delegate.order, c.expectedOrder);
            // The number of files found has to restart with each batch: 4 in the first case, 1 in
            // the cancelled one and 0 when nothing is selected.
            EXPECT_EQ (db->getBatches().getThread().getFilesFound(), (int) c.expectedOrder.size());
        }
        // Progress counts run 1, 2, ... over all ranges.
        for (size_t n = 0; n < delegate.counts.size(); ++n)
            EXPECT_EQ (delegate.counts[n], (int) n + 1);

        // Put the moved sounds back for the next case.
        const juce::ScopedLock sl (list.lock);
        // Without this the next delegate would take rows relinked earlier for new work, and
        // relinking would find those files already in place.
        for (int i = 0; i < list.sounds.size(); ++i)
            list.sounds.getReference (i).tree.setProperty (SoundFields::filePath, "/gone/row" + juce::String (i) + ".wav", nullptr);
    }

    db->getBatchFinished().removeChangeListener (&finished);
    db->getBatchCancelled().removeChangeListener (&cancelled);
}
