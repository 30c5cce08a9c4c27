// What a metadata rewrite must keep, refuse and leave behind, and what a
// capture may hold, for WAV (RIFF and RF64) and AIFF files.

#include "ChunkFileBuilder.h"
#include "RewriteHelper.h"

#include "core/VeskLogger.h"
#include "library/formats/AiffAudioFormat.h"
#include "library/formats/AiffAudioFormatReader.h"
#include "library/formats/ChunkFormatRegistry.h"
#include "library/formats/MetadataChunkBuilders.h"
#include "library/formats/SafeFileReplacer.h"
#include "library/formats/WavAudioFormat.h"
#include "library/formats/WavAudioFormatReader.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace chunktest;
using formats::ChunkCollection;

namespace
{
int code (const char* text) { return ChunkCollection::makeCode (text); }

// False means that the file could not be opened as WAV or that the rewrite was refused.
bool rewriteWav (const juce::File& file, const std::function<void (ChunkCollection&)>& change = {})
{
    formats::WavAudioFormat format;
    return rewriteWith (format, file, change);
}

// Sets the description alone. The tests compare against a second call's result, so the same values
// must always give the same bytes.
juce::MemoryBlock bextFromValues()
{
    juce::StringPairArray values;
    values.set ("bwav description", "Rewritten");
    return formats::createBWAVChunk (values);
}

// A "bext" body of the given version whose UMID and loudness fields carry
// recognisable bytes.
juce::MemoryBlock sourceBext (int version)
{
    // The fixed part of a "bext" body is 602 bytes, and the coding history follows it: seven
    // characters and a zero. The version is at 346, the UMID at 348 to 411, the loudness values at
    // 412 to 421 and reserved bytes from 422 to 601, which stay zero here.
    juce::MemoryBlock body (602 + 8, true);
    auto* b = static_cast<juce::uint8*> (body.getData());
    std::memcpy (b, "Old description", 15);
    // The version is a 16-bit little-endian number, so setting the low byte is enough for versions
    // up to 255.
    b[346] = (juce::uint8) version;

    // The UMID bytes run from 0x40 to 0x7f and the loudness bytes below from 0xa0 to 0xa9. None is
    // zero, so a field that was carried over cannot be mistaken for one left empty.
    for (int i = 0; i < 64; ++i)
        b[348 + i] = (juce::uint8) (0x40 + i); // UMID

    for (int i = 0; i < 10; ++i)
        b[412 + i] = (juce::uint8) (0xa0 + i); // five loudness values

    std::memcpy (b + 602, "A=PCM\r\n", 7);
    return body;
}

// Copies the range without checking it, so offset + size must lie within the block.
juce::MemoryBlock slice (const juce::MemoryBlock& block, size_t offset, size_t size)
{
    return juce::MemoryBlock (static_cast<const char*> (block.getData()) + offset, size);
}

juce::String logText() { return VeskLogger::getInstance().getLogFile().loadFileAsString(); }

juce::int64 peakResidentBytes()
{
    rusage usage {};
    ::getrusage (RUSAGE_SELF, &usage);
    // Linux gives ru_maxrss in kilobytes. It is the highest use so far and does not fall when
    // memory is freed, so the difference of two calls tells how far the peak rose between them.
    return (juce::int64) usage.ru_maxrss * 1024;
}

// Writes the extra chunks between the format and the audio. The audio is 400 bytes, which is 100
// frames of two 16-bit channels, and its pattern is what a later test expects to find again after
// a rewrite.
juce::File smallWav (const juce::File& file, const std::vector<Chunk>& extra = {})
{
    std::vector<Chunk> chunks { { "fmt ", formatBody (1, 2, 48000, 16) } };
    chunks.insert (chunks.end(), extra.begin(), extra.end());
    chunks.push_back ({ "data", patternBytes (400, 9) });
    return writeFile (file, buildContainer (chunks));
}
} // namespace

// ---------------------------------------------------------------------------
// What the record does not carry survives a rewrite.

TEST (RewriteKeeps, BextFieldsTheValuesDoNotSetWithTheVersionTheyNeed)
{
    // Pairs a source version with the fields that must be carried over and the version the written
    // body must then state.
    struct Case
    {
        int sourceVersion;
        bool umidKept;
        bool loudnessKept;
        int writtenVersion;
    };

    // Version 1 brought the UMID and version 2 the loudness values; in a
    // version 0 body (or an unknown version) those bytes are no such fields.
    const Case cases[] = { { 0, false, false, 0 }, { 1, true, false, 1 }, { 2, true, true, 2 }, { 7, false, false, 0 } };
    auto folder = orvanta::test::makeTempFolder ("keep");

    for (auto& c : cases)
    {
        auto source = sourceBext (c.sourceVersion);
        auto file = smallWav (folder.getChildFile ("bext.wav"), { { "bext", source } });
        // The change replaces the whole body, so any source UMID or loudness bytes found
        // afterwards were put back by the rewrite.
        ASSERT_TRUE (rewriteWav (file, [] (ChunkCollection& chunks) { chunks.getOrCreate (code ("bext"))->data = bextFromValues(); })) << c.sourceVersion;

        auto written = findChunk (parseChunks (readWholeFile (file)), "bext")->body;
        auto expectedNew = bextFromValues();
        SCOPED_TRACE (c.sourceVersion);
        EXPECT_EQ (slice (written, 0, 346), slice (expectedNew, 0, 346)); // the record's own fields
        // The version follows from what was kept, not from the new body alone: with a version 1
        // source the UMID comes along and 1 is written, while the unknown version 7 brings nothing
        // and gives 0.
        EXPECT_EQ (juce::ByteOrder::littleEndianShort (static_cast<const char*> (written.getData()) + 346), c.writtenVersion);
        EXPECT_EQ (slice (written, 348, 64), slice (c.umidKept ? source : expectedNew, 348, 64));
        EXPECT_EQ (slice (written, 412, 10), slice (c.loudnessKept ? source : expectedNew, 412, 10));
        EXPECT_EQ (slice (written, 422, 180), slice (expectedNew, 422, 180)); // reserved stays zero
    }
}

TEST (RewriteKeeps, BextFieldsTheNewBodySetsItself)
{
    auto source = sourceBext (2);
    auto own = bextFromValues();
    auto* b = static_cast<juce::uint8*> (own.getData());
    b[346] = 1;
    // One byte that is not zero makes the whole 64-byte UMID count as set, so none of the source's
    // UMID bytes may be mixed into it.
    b[348] = 0x11; // a UMID of its own
    // Loudness is decided value by value, two bytes each. Bytes 414 and 415 stay as set here,
    // while 412 to 413 and 416 to 421 are still zero and come from the source.
    b[414] = 0x22; // one loudness value of its own (the loudness range)

    auto merged = formats::keepSourceBextFields (own, source);
    EXPECT_EQ (slice (merged, 348, 64), slice (own, 348, 64));
    EXPECT_EQ (slice (merged, 414, 2), slice (own, 414, 2));
    EXPECT_EQ (slice (merged, 412, 2), slice (source, 412, 2));
    EXPECT_EQ (slice (merged, 416, 6), slice (source, 416, 6));
    // The new body said version 1, but the loudness values taken from the source need version 2.
    EXPECT_EQ (static_cast<const juce::uint8*> (merged.getData())[346], 2);

    // Nothing to merge with a body too short to be a "bext" chunk.
    EXPECT_EQ (formats::keepSourceBextFields (own, juce::MemoryBlock (100, true)), own);
    // An empty new body stays empty, even though the source has fields to give.
    EXPECT_EQ (formats::keepSourceBextFields ({}, source), juce::MemoryBlock());
}

TEST (RewriteKeeps, TheRF64SampleCountWrittenFromTheAudio)
{
    auto folder = orvanta::test::makeTempFolder ("keep");
    auto fmt = formatBody (1, 2, 48000, 24); // 6-byte frames
    // 250 frames of two 24-bit channels make 1500 bytes, the figures that the "ds64" chunk must
    // still state after the rewrite.
    auto audio = patternBytes (6 * 250, 4);

    juce::MemoryOutputStream ds64;
    ds64.writeInt64 (0); // the RIFF size; no reader of this test relies on it
    ds64.writeInt64 ((juce::int64) audio.getSize());
    ds64.writeInt64 (250);
    ds64.writeInt (0);
    // In an RF64 file a 32-bit length of 0xffffffff says that the real one is in "ds64", which is
    // why both the container and the "data" chunk carry it.
    auto file =
        writeFile (folder.getChildFile ("big.wav"),
                   buildContainer ({ { "ds64", ds64.getMemoryBlock() }, { "fmt ", fmt }, { "data", audio, 0xffffffff } }, "RF64", "WAVE", false, 0xffffffff));

    ASSERT_TRUE (rewriteWav (file, [] (ChunkCollection& chunks) { chunks.getOrCreate (code ("bext"))->data = bextFromValues(); }));

    const auto bytes = readWholeFile (file); // the stream reads from it
    juce::MemoryInputStream in (bytes, false);
    auto walk = formats::ChunkWalker::walk (in);
    ASSERT_EQ (walk.container, formats::ChunkWalker::Container::rf64);
    EXPECT_EQ (walk.ds64DataSize, (juce::int64) audio.getSize());
    EXPECT_EQ (walk.ds64SampleCount, 250);
    EXPECT_EQ (walk.ds64SampleCount * 6, walk.ds64DataSize);
}

// ---------------------------------------------------------------------------
// Refusals: the file stays as it was and the log says why.

TEST (RewriteRefuses, AReadOnlyFileInAWritableFolderWithTheReasonLogged)
{
    auto folder = orvanta::test::makeTempFolder ("refuse");
    auto file = smallWav (folder.getChildFile ("locked.wav"));
    auto before = readWholeFile (file);
    // Only the file is locked. The folder still lets a new file be put in its place, so the file
    // system alone would not stop the rewrite and the refusal has to come from a check of the
    // file's own mode.
    ASSERT_EQ (::chmod (file.getFullPathName().toRawUTF8(), 0444), 0);

    EXPECT_FALSE (rewriteWav (file, [] (ChunkCollection& chunks) { chunks.getOrCreate (code ("bext"))->data = bextFromValues(); }));
    EXPECT_EQ (readWholeFile (file), before);
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1);
    // Counts hidden files as well, because the temporary file of a rewrite is hidden and would not
    // show in the count above.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
    EXPECT_TRUE (logText().contains (file.getFullPathName() + " not rewritten: it is read-only"));
}

TEST (RewriteRefuses, EveryRefusalLogsItsReason)
{
    auto folder = orvanta::test::makeTempFolder ("refuse");
    auto file = smallWav (folder.getChildFile ("a.wav"));
    auto notWav = writeFile (folder.getChildFile ("text.wav"), bytes ("plain text, no chunks at all"));
    formats::WavAudioFormat format;
    ChunkCollection empty;
    ChunkCollection incomplete;
    // Set by hand to stand for a capture that stopped early. The target is a good file, so this
    // flag is the reason to refuse.
    incomplete.captureComplete = false;

    struct Case
    {
        const char* what;
        juce::File target;
        ChunkCollection* chunks;
        const char* reason;
    };

    // Each case has one thing wrong, so the logged reason shows which check refused it. The first
    // two share a target and are told apart by the reason alone.
    const Case cases[] = {
        { "no collection", file, nullptr, "no chunk collection" },
        { "incomplete capture", file, &incomplete, "its chunks were not all read" },
        { "missing file", folder.getChildFile ("missing.wav"), &empty, "it cannot be found" },
        { "not a WAV file", notWav, &empty, "it is not a readable file of its format" },
    };

    for (auto& c : cases)
    {
        // Calls the format directly, because rewriteWith returns before the rewrite when a file
        // has no chunk reader and can never pass a null collection.
        EXPECT_FALSE (format.replaceMetadata (c.target, {}, c.chunks)) << c.what;
        EXPECT_TRUE (logText().contains (c.target.getFullPathName() + " not rewritten: " + c.reason)) << c.what;
    }
}

TEST (RewriteKeeps, OwnerAndGroupOfTheFile)
{
    auto folder = orvanta::test::makeTempFolder ("owner");
    auto file = smallWav (folder.getChildFile ("owned.wav"));
    constexpr uid_t otherUser = 4321;
    constexpr gid_t otherGroup = 4322;

    // Giving a file to another user takes a privilege that an ordinary account lacks on Linux, so
    // the test is skipped there.
    if (::chown (file.getFullPathName().toRawUTF8(), otherUser, otherGroup) != 0)
        GTEST_SKIP() << "this process may not give files away";

    ::chmod (file.getFullPathName().toRawUTF8(), 0664);
    ASSERT_TRUE (rewriteWav (file, [] (ChunkCollection& chunks) { chunks.getOrCreate (code ("bext"))->data = bextFromValues(); }));

    struct stat info
    {
    };
    ASSERT_EQ (::stat (file.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_uid, otherUser);
    EXPECT_EQ (info.st_gid, otherGroup);
    // The mask drops the file type and keeps the permission bits. 0664 lets the group write, which
    // a file newly made under the common umask of 022 would not, so the mode has to be carried
    // over on purpose.
    EXPECT_EQ (info.st_mode & 07777, 0664u);
}

// ---------------------------------------------------------------------------
// The temporary file is nothing a scan, a watcher or a format would take.

TEST (RewriteTemporaryFile, IsHiddenWithAnExtensionNoFormatClaims)
{
    auto folder = orvanta::test::makeTempFolder ("temp");

    // The target's extension changes and is once missing, while the temporary file's must be the
    // same each time.
    for (auto name : { "take.wav", "take.aif", "take" })
    {
        auto target = writeFile (folder.getChildFile (name), bytes ("x"));
        formats::SafeFileReplacer replacer (target);
        auto out = replacer.createOutput();
        ASSERT_NE (out, nullptr) << name;

        auto temporary = replacer.getTemporaryFile();
        SCOPED_TRACE (temporary.getFullPathName());
        EXPECT_TRUE (temporary.existsAsFile());
        EXPECT_EQ (temporary.getParentDirectory(), folder);
        EXPECT_TRUE (temporary.getFileName().startsWithChar ('.'));
        EXPECT_TRUE (temporary.isHidden());
        EXPECT_EQ (temporary.getFileExtension(), formats::SafeFileReplacer::temporaryExtension);

        juce::AudioFormatManager manager;
        formats::ChunkFormatRegistry::registerFormats (manager);
        EXPECT_EQ (manager.findFormatForFileExtension (temporary.getFileExtension()), nullptr);
        EXPECT_FALSE (manager.getWildcardForAllFormats().contains (temporary.getFileExtension()));

        // Closes the output while the replacer still exists. Nothing was committed, so the
        // replacer removes its temporary file when it goes out of scope.
        out.reset();
    }

    // Nothing is left once the replacers are gone.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles, "*"), 3);
}

// ---------------------------------------------------------------------------
// A capture of an untrusted file holds bounded memory.

TEST (CaptureBounds, ASparseFileWhoseChunkClaimsGigabytesCostsNoMemory)
{
    auto folder = orvanta::test::makeTempFolder ("sparse");
    auto file = folder.getChildFile ("sparse.wav");
    // 2,936,012,800 bytes fit an unsigned 32-bit length but not a signed one, so a reader that
    // took the field as signed would see a negative length. The ll suffix keeps the product from
    // overflowing int.
    constexpr juce::int64 claimed = 2800ll * 1024 * 1024;

    // 8 KB of real bytes: format, data, then an "id3 " chunk whose length
    // field claims 2.8 GB, made true by a hole at the end of the file.
    juce::MemoryOutputStream head;
    head.write ("RIFF", 4);
    // Written as 0xffffffff, so the stated container size does not end before the "id3 " chunk
    // does.
    head.writeInt (-1);
    head.write ("WAVE", 4);
    head.write ("fmt ", 4);
    head.writeInt (16);
    head << formatBody (1, 1, 48000, 16);
    head.write ("data", 4);
    head.writeInt (8000);
    head << patternBytes (8000, 2);
    head.write ("id3 ", 4);
    head.writeInt ((int) (juce::uint32) claimed);
    writeFile (file, head.getMemoryBlock());
    // Extends the file past the bytes written. The added range reads as zeros and takes up no disk
    // space where the file system supports holes.
    ASSERT_EQ (::truncate (file.getFullPathName().toRawUTF8(), (off_t) head.getDataSize() + claimed), 0);

    // Taken before the file is opened, so that both opening and capturing count towards the
    // growth.
    auto peakBefore = peakResidentBytes();
    formats::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> plain (format.createReaderFor (file.createInputStream().release(), true));
    auto* reader = dynamic_cast<formats::WavAudioFormatReader*> (plain.get());
    ASSERT_NE (reader, nullptr);
    reader->rescanChunks (false);

    auto& chunks = reader->metadataChunks;
    auto* id3 = chunks.find (code ("id3 "));
    ASSERT_NE (id3, nullptr);
    EXPECT_TRUE (chunks.captureComplete);
    EXPECT_FALSE (id3->bodyHeld); // by position: a rewrite copies it from the file
    // The length must come through as the full positive value although the body was not read.
    EXPECT_EQ (id3->sourceLength, claimed);
    EXPECT_TRUE (id3->data.isEmpty());
    EXPECT_TRUE (reader->id3Data.isEmpty());

    juce::int64 held = 0;

    for (auto& entry : chunks.chunks)
        held += (juce::int64) entry->data.getSize();

    EXPECT_LE (held, formats::ChunkAudioFormatReader::maxHeldTotal);
    // Reading the chunk whole would raise the peak by about 2800 MB, far over this limit, while
    // the capture has ample room below it.
    EXPECT_LT (peakResidentBytes() - peakBefore, (juce::int64) 256 * 1024 * 1024);
}

TEST (CaptureBounds, AnOversizedChunkIsCopiedFromTheFileByTheRewrite)
{
    auto folder = orvanta::test::makeTempFolder ("sparse");
    // Just over the limit for a held body, so the capture keeps its position instead of its bytes
    // and the rewrite must fetch them from the source file.
    auto big = (size_t) formats::ChunkAudioFormatReader::maxHeldBody + 2;
    juce::MemoryBlock body (big, true);
    // Marks both ends of a body that is otherwise zero, so a copy that is shifted or cut short
    // would not compare equal.
    static_cast<char*> (body.getData())[0] = 'A';
    static_cast<char*> (body.getData())[big - 1] = 'Z';
    auto file = smallWav (folder.getChildFile ("big.wav"), { { "huge", body }, { "iXML", bytes ("<BWFXML/>") } });

    ASSERT_TRUE (rewriteWav (file, [] (ChunkCollection& chunks) { chunks.getOrCreate (code ("bext"))->data = bextFromValues(); }));

    auto parsed = parseChunks (readWholeFile (file));
    // The source has no "JUNK" chunk, so the rewrite adds it in front. The new "bext" goes behind
    // the captured chunks but before the audio, and "iXML" shows that the chunk after the large
    // one still lands in its place.
    ASSERT_EQ (codesOf (parsed), (std::vector<std::string> { "JUNK", "fmt ", "huge", "iXML", "bext", "data" }));
    EXPECT_EQ (findChunk (parsed, "huge")->body, body);
    EXPECT_EQ (findChunk (parsed, "data")->body, patternBytes (400, 9));
}

TEST (CaptureBounds, AChunkCapturedByPositionThatMovedIsRefused)
{
    auto folder = orvanta::test::makeTempFolder ("sparse");
    auto big = (size_t) formats::ChunkAudioFormatReader::maxHeldBody + 2;
    auto file = smallWav (folder.getChildFile ("moved.wav"), { { "huge", juce::MemoryBlock (big, true) } });

    // Does the steps of rewriteWith one by one, because the file has to change between the capture
    // and the rewrite.
    formats::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> plain (format.createReaderFor (file.createInputStream().release(), true));
    auto* reader = formats::ChunkAudioFormatReader::asChunkReader (plain.get());
    reader->rescanChunks (false);

    // Another program puts a chunk in front of it before the rewrite.
    smallWav (file, { { "note", bytes ("moved") }, { "huge", juce::MemoryBlock (big, true) } });
    // Taken after the change: the other program's version is what must survive. Its "note" chunk,
    // an 8-byte header and 5 bytes of body, moves "huge" back by at least 13 bytes, so the
    // captured position now points at other data.
    auto changed = readWholeFile (file);

    EXPECT_FALSE (format.replaceMetadata (file, {}, &reader->metadataChunks));
    EXPECT_EQ (readWholeFile (file), changed);
    EXPECT_TRUE (logText().contains ("\"huge\" chunk is no longer where it was captured"));
}
