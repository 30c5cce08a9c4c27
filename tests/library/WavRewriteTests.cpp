/*
 * Checks that changing the metadata of a WAV file leaves its audio, format and other chunks as
 * they were. Most tests build a container in memory, write it to a temporary folder and pass it to
 * rewrite(), which opens a reader, captures the chunks, applies the test's change and calls
 * replaceMetadata on the same path. The result is then loaded again and compared chunk by chunk or
 * through a fresh reader. The capture must come before the rewrite, because the rewrite takes its
 * chunks from the collection that rescanChunks fills. Other tests cover refused input, file
 * permissions, symbolic links and what the reader captures.
 */
#include "ChunkFileBuilder.h"

#include "library/formats/MetadataChunkBuilders.h"
#include "library/formats/WavAudioFormat.h"
#include "library/formats/WavAudioFormatReader.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

using namespace chunktest;
using formats::ChunkCollection;

namespace
{
// The text has to be the full four-character chunk name, so shorter names carry their trailing
// space, as in "cue " or "ID3 ".
int code (const char* text) { return ChunkCollection::makeCode (text); }

// Returns null when the file does not open as a WAV, since the dynamic_cast passes a null reader
// through. Callers test for null before using the result.
std::unique_ptr<formats::WavAudioFormatReader> openReader (const juce::File& file)
{
    formats::WavAudioFormat format;
    // release() gives up ownership of the stream. The true flag makes the format delete the stream
    // if no reader can be made, and otherwise the reader owns it.
    auto* reader = format.createReaderFor (file.createInputStream().release(), true);
    return std::unique_ptr<formats::WavAudioFormatReader> (dynamic_cast<formats::WavAudioFormatReader*> (reader));
}

// Captures the file's chunks, lets the test change them and rewrites it.
bool rewrite (const juce::File& file, const std::function<void (ChunkCollection&)>& change = {})
{
    auto reader = openReader (file);

    if (reader == nullptr)
        return false;

    // Opening a reader leaves metadataChunks empty, so this call has to come first. Passing false
    // captures the chunks, while true would fetch only the ID3 data.
    reader->rescanChunks (false);

    if (change)
        change (reader->metadataChunks);

    formats::WavAudioFormat format;
    // metadataValues still holds what was read from the file, while a test edits only the
    // collection. For a chunk present in both, such as iXML, the tests expect the body from the
    // collection to be written.
    return format.replaceMetadata (file, reader->metadataValues, &reader->metadataChunks);
}

// The result of loadFileAsData is dropped, so a missing file shows up as an empty block and fails
// the comparison in the calling test.
juce::MemoryBlock load (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    return data;
}

// Used both to fill the entry and as the expected body afterwards, so it has to build the same
// bytes on each call. The same holds for newIxml().
juce::MemoryBlock newBext()
{
    juce::StringPairArray values;
    values.set ("bwav description", "New description");
    values.set ("bwav originator", "Orvanta");
    return formats::createBWAVChunk (values);
}

juce::MemoryBlock newIxml()
{
    juce::StringPairArray values;
    values.set ("iXML", "<?xml version=\"1.0\"?><BWFXML><PROJECT>Rewritten</PROJECT></BWFXML>");
    return formats::createIXMLChunk (values);
}

// One format to run the main rewrite test with. The fields go straight into formatBody, and the
// bit depth and channel count also set the size of the audio.
struct RewriteCase
{
    // WAVE format tag: 1 is integer PCM and 3 is IEEE float.
    int tag;
    int bits;
    int channels;
    // Chooses the 40-byte extensible format body in place of the plain 16-byte one, which in turn
    // changes the length of the JUNK chunk expected in the result.
    bool extensible;
    // Speaker mask expected back from the reader. It is 0 in the plain cases, which have no mask
    // field to store one.
    juce::uint32 mask;
};

// Readable names for the parameterised cases.
[[maybe_unused]] void PrintTo (const RewriteCase& c, std::ostream* os)
{
    *os << (c.tag == 3 ? "float" : "int") << c.bits << "x" << c.channels << (c.extensible ? " extensible mask " : "")
        << (c.extensible ? std::to_string (c.mask) : std::string());
}
} // namespace

// Holds no state of its own. It only ties the test body to the list of formats instantiated below
// it.
class WavRewrite : public ::testing::TestWithParam<RewriteCase>
{
};

// The source has chunks on both sides of the audio. After the rewrite they must stand in their old
// relative order, all ahead of data, with only bext and iXML changed.
TEST_P (WavRewrite, KeepsChunkOrderBodiesFormatAndAudio)
{
    auto c = GetParam();
    auto folder = orvanta::test::makeTempFolder ("wav");
    // Always 97 frames: 24-bit stereo gives 97 * 2 * 24 / 8 = 582 bytes. The seed depends on the
    // format, so the cases do not share one pattern.
    auto audio = patternBytes ((size_t) (97 * c.channels * c.bits / 8), (juce::uint32) (c.bits * 31 + c.channels));
    auto fmt = formatBody (c.tag, c.channels, 96000, c.bits, c.extensible, c.mask);
    // The explicit length of 18 is needed because the text contains zero bytes, and a string built
    // from the pointer alone would stop at the first. It counts 4 for INFO, 8 for the ISFT header
    // and 6 for "Tool1" with its zero.
    auto list = bytes (std::string ("INFOISFT\x06\x00\x00\x00"
                                    "Tool1\0",
                                    18));
    auto unknown = patternBytes (10, 77);

    auto file = writeFile (folder.getChildFile ("source.wav"), buildContainer ({ { "fmt ", fmt },
                                                                                 { "LIST", list },
                                                                                 { "data", audio },
                                                                                 { "bext", patternBytes (602, 5) },
                                                                                 { "abcd", unknown },
                                                                                 { "iXML", bytes ("<BWFXML/>") } }));

    ASSERT_TRUE (rewrite (file,
                          [] (ChunkCollection& chunks)
                          {
        // Both names exist in the source, so getOrCreate returns the captured entry and the new
        // body takes over its position.
        chunks.getOrCreate (code ("bext"))->data = newBext();
        chunks.getOrCreate (code ("iXML"))->data = newIxml();
    }));

    auto result = load (file);
    auto parsed = parseChunks (result);
    ASSERT_EQ (codesOf (parsed), (std::vector<std::string> { "JUNK", "fmt ", "LIST", "bext", "abcd", "iXML", "data" }));
    EXPECT_EQ (findChunk (parsed, "fmt ")->body, fmt);
    // JUNK makes up for the size of the format chunk. With their 8-byte headers the two take 36 +
    // 48 = 84 bytes for an extensible format and 60 + 24 = 84 for a plain one, so what follows
    // starts at the same offset either way.
    EXPECT_EQ (findChunk (parsed, "JUNK")->length, fmt.getSize() == 40 ? 28 : 52);
    EXPECT_EQ (findChunk (parsed, "LIST")->body, list);
    EXPECT_EQ (findChunk (parsed, "abcd")->body, unknown);
    EXPECT_EQ (findChunk (parsed, "bext")->body, newBext());
    EXPECT_EQ (findChunk (parsed, "iXML")->body, newIxml());
    EXPECT_EQ (findChunk (parsed, "data")->body, audio);

    juce::int64 collected = 0;

    // Adds the header and the stored length of each carried chunk. Pad bytes are not counted, so
    // the sum below fits only while these bodies have even lengths, such as 18 for LIST and 10 for
    // abcd.
    for (auto name : { "LIST", "bext", "abcd", "iXML" })
        collected += 8 + findChunk (parsed, name)->length;

    EXPECT_EQ (juce::String (result.begin(), 4), "RIFF");
    // The 96 is made of 4 bytes for WAVE, 84 for JUNK and fmt with their headers, and 8 for the
    // data header. The RIFF size leaves out its own first 8 bytes, which the next check adds back.
    EXPECT_EQ ((juce::int64) readLE32 (result, 4), 96 + (juce::int64) audio.getSize() + collected);
    EXPECT_EQ ((juce::int64) result.getSize(), 8 + (juce::int64) readLE32 (result, 4));

    // The rewritten file reads as the same audio and format.
    auto reader = openReader (file);
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->getFormatChunk(), fmt);
    EXPECT_EQ (reader->getChannelMask(), c.mask);
    EXPECT_EQ (reader->lengthInSamples, 97);
}

// In the extensible cases with a mask, the number of set bits equals the channel count: 0x60f has
// 6, 0x63f has 8 and 0x107 has 4. The last case has three channels and mask 0, which must come
// back as 0 and not as a guessed layout.
INSTANTIATE_TEST_SUITE_P (Formats, WavRewrite,
                          ::testing::Values (RewriteCase { 1, 16, 1, false, 0 }, RewriteCase { 1, 16, 2, false, 0 }, RewriteCase { 1, 24, 2, false, 0 },
                                             RewriteCase { 1, 32, 2, false, 0 }, RewriteCase { 3, 32, 2, false, 0 }, RewriteCase { 1, 24, 6, true, 0x60f },
                                             RewriteCase { 1, 32, 8, true, 0x63f }, RewriteCase { 3, 32, 4, true, 0x107 }, RewriteCase { 1, 16, 3, true, 0 }));

// Mixes the awkward cases in one file: two LIST chunks, odd lengths, an empty body and chunks
// after the audio. No change is passed to rewrite(), so any difference comes from the rewrite
// alone.
TEST (WavRewriteChunks, RepeatedOddZeroLengthAndLateChunksAllSurvive)
{
    auto folder = orvanta::test::makeTempFolder ("wav");
    auto audio = patternBytes (30, 1); // 15 mono 16-bit frames
    auto list1 = bytes (std::string ("INFOINAM\x04\x00\x00\x00"
                                     "one\0",
                                     16));
    auto list2 = bytes (std::string ("adtllabl\x04\x00\x00\x00"
                                     "two\0",
                                     16));
    auto odd = patternBytes (5, 2);
    auto inst = patternBytes (7, 3);
    auto after = patternBytes (12, 4);

    auto file = writeFile (folder.getChildFile ("many.wav"), buildContainer ({ { "fmt ", formatBody (1, 1, 44100, 16) },
                                                                               { "LIST", list1 },
                                                                               { "odd ", odd },
                                                                               { "JUNK", patternBytes (20, 9) },
                                                                               { "data", audio },
                                                                               { "LIST", list2 },
                                                                               { "zero", {} },
                                                                               { "late", after },
                                                                               { "inst", inst } }));

    ASSERT_TRUE (rewrite (file));
    auto parsed = parseChunks (load (file));
    // The 20-byte JUNK between "odd " and data does not appear as a second JUNK. Only the one at
    // the front is left, while both LIST chunks survive in order.
    ASSERT_EQ (codesOf (parsed), (std::vector<std::string> { "JUNK", "fmt ", "LIST", "odd ", "LIST", "zero", "late", "inst", "data" }));
    EXPECT_EQ (findChunk (parsed, "LIST", 0)->body, list1);
    EXPECT_EQ (findChunk (parsed, "LIST", 1)->body, list2);
    // The header must keep the true length of 5. Counting the pad byte would give 6 and add a
    // stray byte to the body.
    EXPECT_EQ (findChunk (parsed, "odd ")->length, 5);
    EXPECT_EQ (findChunk (parsed, "odd ")->body, odd);
    // A chunk that was empty in the source is kept. This differs from a new entry without data,
    // which is not written, and from a captured chunk that a test clears, which is removed.
    EXPECT_EQ (findChunk (parsed, "zero")->length, 0);
    EXPECT_EQ (findChunk (parsed, "late")->body, after);
    EXPECT_EQ (findChunk (parsed, "inst")->length, 7);
    EXPECT_EQ (findChunk (parsed, "inst")->body, inst);
    EXPECT_EQ (findChunk (parsed, "data")->body, audio);

    // A second rewrite of the result is byte-identical: nothing grows.
    auto once = load (file);
    ASSERT_TRUE (rewrite (file));
    // This holds only if the JUNK written by the first pass is replaced by the second and not
    // carried along as one more chunk.
    EXPECT_EQ (load (file), once);
}

// Here bext stands before fmt in the source, so the test also shows which chunks have a fixed
// place whatever the source order was.
TEST (WavRewriteChunks, ReplacedEntriesKeepTheirPlaceAndNewOnesComeLast)
{
    auto folder = orvanta::test::makeTempFolder ("wav");
    auto file = writeFile (folder.getChildFile ("order.wav"), buildContainer ({ { "bext", patternBytes (602, 1) },
                                                                                { "fmt ", formatBody (1, 2, 48000, 24) },
                                                                                { "data", patternBytes (60, 2) },
                                                                                { "cue ", patternBytes (28, 3) } }));

    ASSERT_TRUE (rewrite (file,
                          [] (ChunkCollection& chunks)
                          {
        chunks.getOrCreate (code ("bext"))->data = newBext();
        chunks.getOrCreate (code ("iXML"))->data = newIxml();
        chunks.getOrCreate (code ("ID3 "))->data = {}; // an empty new entry is not written
    }));

    auto parsed = parseChunks (load (file));
    // JUNK and fmt lead, so bext now follows the format chunk. The new iXML entry goes behind cue,
    // the last captured one, but still ahead of the audio.
    EXPECT_EQ (codesOf (parsed), (std::vector<std::string> { "JUNK", "fmt ", "bext", "cue ", "iXML", "data" }));
}

TEST (WavRewriteChunks, ClearingACapturedChunkRemovesIt)
{
    auto folder = orvanta::test::makeTempFolder ("wav");
    auto file = writeFile (folder.getChildFile ("clear.wav"),
                           buildContainer ({ { "fmt ", formatBody (1, 1, 48000, 16) }, { "bext", patternBytes (602, 1) }, { "data", patternBytes (60, 2) } }));

    ASSERT_TRUE (rewrite (file,
                          [] (ChunkCollection& chunks)
                          {
        juce::StringPairArray nothing;
        // The entry itself stays in the collection. The body that the builder makes from no values
        // at all is what tells the rewrite to leave the chunk out.
        chunks.getOrCreate (code ("bext"))->data = formats::createBWAVChunk (nothing);
    }));

    EXPECT_EQ (codesOf (parseChunks (load (file))), (std::vector<std::string> { "JUNK", "fmt ", "data" }));
}

// The audio is only 128 bytes, far below the 4 GB limit of RIFF, so the file must stay RF64
// because the source was, not because its size calls for it.
TEST (WavRewriteChunks, Rf64StaysRf64WithItsAudio)
{
    auto folder = orvanta::test::makeTempFolder ("wav");
    auto audio = patternBytes (128, 7);
    // Fields of ds64 in order: 64-bit container size, 64-bit data size, 64-bit frame count and a
    // 32-bit count of table entries. The 32 frames are 128 bytes divided by 4 bytes per stereo
    // 16-bit frame.
    juce::MemoryOutputStream ds64;
    ds64.writeInt64 (0);
    ds64.writeInt64 ((juce::int64) audio.getSize());
    ds64.writeInt64 (32);
    ds64.writeInt (0);
    auto fmt = formatBody (1, 2, 48000, 16, true, 3);
    auto file =
        writeFile (folder.getChildFile ("big.wav"),
                   buildContainer ({ { "ds64", ds64.getMemoryBlock() }, { "fmt ", fmt }, { "data", audio, 0xffffffffll }, { "iXML", bytes ("<BWFXML/>\n") } },
                                   "RF64", "WAVE", false, 0xffffffffll));

    ASSERT_TRUE (rewrite (file, [] (ChunkCollection& chunks) { chunks.getOrCreate (code ("bext"))->data = newBext(); }));

    auto result = load (file);
    EXPECT_EQ (juce::String (result.begin(), 4), "RF64");
    auto reader = openReader (file);
    ASSERT_NE (reader, nullptr);
    EXPECT_TRUE (reader->isRF64());
    EXPECT_TRUE (reader->getWalk().complete) << reader->getWalk().problem;
    EXPECT_EQ (reader->getFormatChunk(), fmt);
    EXPECT_EQ (reader->getDataLength(), 128);
    EXPECT_EQ (juce::MemoryBlock (result.begin() + reader->getDataOffset(), 128), audio);
    // containerSize leaves out the 8 bytes of the leading code and size field, hence the + 8. A
    // size taken over from the source's ds64, which says 0, would fail here.
    EXPECT_EQ ((size_t) reader->getWalk().containerSize + 8, result.getSize());
    EXPECT_EQ (reader->metadataValues["iXML"], "<BWFXML/>\n");
}

// Each case is a file whose chunks cannot be carried over with certainty. The rewrite must return
// false, leave the bytes unchanged and leave no extra file in the folder.
TEST (WavRewriteChunks, RefusesWhatItCannotRewriteFaithfullyAndLeavesTheFile)
{
    auto fmt = formatBody (1, 1, 48000, 16);
    // The sizes matter for the cuts below: 12 bytes of container header, 24 for fmt, 108 for data
    // and 610 for bext, 754 in total.
    auto good = buildContainer ({ { "fmt ", fmt }, { "data", patternBytes (100, 1) }, { "bext", patternBytes (602, 2) } });

    struct Case
    {
        const char* name;
        // Serves both as the input and as the content expected after the refusal.
        juce::MemoryBlock file;
    };
    std::vector<Case> cases;

    // Audio chunk claims more bytes than the file holds.
    cases.push_back ({ "truncated data", juce::MemoryBlock (good.getData(), good.getSize() - 700) });
    // A chunk after the audio runs past the end.
    cases.push_back ({ "truncated bext", juce::MemoryBlock (good.getData(), good.getSize() - 10) });
    // Bytes that are no chunk header after the last chunk.
    {
        juce::MemoryBlock garbage (good);
        garbage.append ("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a", 10);
        cases.push_back ({ "trailing garbage", garbage });
    }
    cases.push_back ({ "two data chunks", buildContainer ({ { "fmt ", fmt }, { "data", patternBytes (10, 1) }, { "data", patternBytes (10, 2) } }) });
    cases.push_back ({ "two format chunks", buildContainer ({ { "fmt ", fmt }, { "fmt ", fmt }, { "data", patternBytes (10, 1) } }) });
    cases.push_back ({ "no data", buildContainer ({ { "fmt ", fmt } }) });
    // The literal is split because A is a hex digit and would otherwise be read as part of the
    // escape before it.
    cases.push_back ({ "not a wave", bytes ("RIFF\x04\x00\x00\x00"
                                            "AVI ") });

    auto folder = orvanta::test::makeTempFolder ("wav");

    for (auto& c : cases)
    {
        auto file = writeFile (folder.getChildFile ("bad.wav"), c.file);
        // False may come from the reader not opening or from replaceMetadata refusing, and the
        // test accepts both.
        EXPECT_FALSE (rewrite (file, [] (ChunkCollection& chunks) { chunks.getOrCreate (code ("bext"))->data = newBext(); })) << c.name;
        EXPECT_EQ (load (file), c.file) << c.name;
        // The cases share one file name, so the folder holds exactly one file unless this or an
        // earlier case left something behind.
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 1) << c.name << ": a temporary file was left";
    }
}

TEST (WavRewriteChunks, NullCollectionAndMissingFileAreRefused)
{
    auto folder = orvanta::test::makeTempFolder ("wav");
    auto data = buildContainer ({ { "fmt ", formatBody (1, 1, 48000, 16) }, { "data", patternBytes (10, 1) } });
    auto file = writeFile (folder.getChildFile ("a.wav"), data);
    formats::WavAudioFormat format;
    EXPECT_FALSE (format.replaceMetadata (file, {}, nullptr));
    EXPECT_EQ (load (file), data);

    ChunkCollection chunks;
    // A missing target must fail without being created, which the next check confirms.
    EXPECT_FALSE (format.replaceMetadata (folder.getChildFile ("missing.wav"), {}, &chunks));
    EXPECT_FALSE (folder.getChildFile ("missing.wav").exists());

    ChunkCollection incomplete;
    // Marks the collection as lacking some of the file's chunks. Writing from it could drop them,
    // so the call has to be refused.
    incomplete.captureComplete = false;
    EXPECT_FALSE (format.replaceMetadata (file, {}, &incomplete));
    EXPECT_EQ (load (file), data);
}

TEST (WavRewriteChunks, KeepsThePermissionsOfTheFile)
{
    auto folder = orvanta::test::makeTempFolder ("wav");
    auto file = writeFile (folder.getChildFile ("perm.wav"), buildContainer ({ { "fmt ", formatBody (1, 1, 48000, 16) }, { "data", patternBytes (10, 1) } }));
    // In 0604 others may read but the group may not, a mode that the usual umask values do not
    // produce. A file created anew without copying the mode would therefore be noticed.
    ASSERT_EQ (::chmod (file.getFullPathName().toRawUTF8(), 0604), 0);
    ASSERT_TRUE (rewrite (file, [] (ChunkCollection& chunks) { chunks.getOrCreate (code ("iXML"))->data = newIxml(); }));

    // The struct keyword is required, because stat is also the name of the function called below.
    struct stat info
    {
    };
    ASSERT_EQ (::stat (file.getFullPathName().toRawUTF8(), &info), 0);
    // The mask removes the file type bits, which st_mode holds beside the permissions.
    EXPECT_EQ (info.st_mode & 07777, 0604u);
}

// Follows one reader through opening, an ID3-only scan and full scans, checking after each step
// what has been filled and what is still empty.
TEST (WavReader, CaptureHappensOnlyOnRescanAndNeverHoldsTheAudio)
{
    auto audio = patternBytes (4000, 1);
    auto tag = bytes (std::string ("ID3\x03\x00\x00\x00\x00\x00\x00", 10));
    auto file = buildContainer ({ { "fmt ", formatBody (1, 2, 48000, 16) }, { "data", audio }, { "ID3 ", tag }, { "iXML", bytes ("<BWFXML/>") } });

    formats::WavAudioFormat format;
    // With false the stream does not copy the block, so "file" has to outlive the reader. It is
    // declared first and therefore destroyed last.
    std::unique_ptr<juce::AudioFormatReader> plain (format.createReaderFor (new juce::MemoryInputStream (file, false), true));
    auto* reader = dynamic_cast<formats::WavAudioFormatReader*> (plain.get());
    ASSERT_NE (reader, nullptr);
    EXPECT_TRUE (reader->metadataChunks.chunks.isEmpty());
    EXPECT_TRUE (reader->id3Data.isEmpty());
    // The iXML text is available right after opening, without any capture.
    EXPECT_EQ (reader->metadataValues["iXML"], "<BWFXML/>");

    reader->rescanChunks (true);
    EXPECT_TRUE (reader->metadataChunks.chunks.isEmpty());
    EXPECT_EQ (reader->id3Data, tag);

    reader->rescanChunks (false);
    reader->rescanChunks (false); // a second scan does not duplicate entries
    auto& chunks = reader->metadataChunks;
    // One entry each for fmt, data, ID3 and iXML. Entries added up over the two scans would give
    // 8.
    ASSERT_EQ (chunks.chunks.size(), 4);
    auto* data = chunks.find (code ("data"));
    ASSERT_NE (data, nullptr);
    // The audio entry only records where the body lies in the source: sourceOffset counts from the
    // start of the file to the first audio byte, past the chunk header. This keeps large
    // recordings out of memory.
    EXPECT_FALSE (data->bodyHeld);
    EXPECT_TRUE (data->data.isEmpty());
    EXPECT_EQ (data->sourceLength, 4000);
    EXPECT_EQ (juce::MemoryBlock (file.begin() + data->sourceOffset, 4000), audio);
    EXPECT_EQ (chunks.find (code ("fmt "))->data, formatBody (1, 2, 48000, 16));
    EXPECT_EQ (reader->metadataValues["iXML"], "<BWFXML/>");
    EXPECT_TRUE (chunks.captureComplete);
}

// A reader that insisted on the pad byte would look for the next header one byte late and find
// "ata" followed by the byte 40 instead of "data".
TEST (WavRewriteChunks, AMissingPadByteAfterAnOddChunkIsTolerated)
{
    auto folder = orvanta::test::makeTempFolder ("wav");
    auto audio = patternBytes (40, 3);
    // "odd " has 3 bytes and no pad byte; the next header follows at once.
    juce::MemoryOutputStream body;
    body.write ("fmt ", 4);
    body.writeInt (16);
    body << formatBody (1, 2, 48000, 16);
    body.write ("odd ", 4);
    body.writeInt (3);
    body.write ("xyz", 3);
    body.write ("data", 4);
    body.writeInt (40);
    body << audio;
    juce::MemoryOutputStream whole;
    whole.write ("RIFF", 4);
    // The chunks take 24 + 11 + 48 = 83 bytes, and 4 more for WAVE give a RIFF size of 87.
    whole.writeInt ((int) body.getDataSize() + 4);
    whole.write ("WAVE", 4);
    whole << body.getMemoryBlock();
    auto file = writeFile (folder.getChildFile ("unpadded.wav"), whole.getMemoryBlock());

    auto reader = openReader (file);
    ASSERT_NE (reader, nullptr);
    // 40 bytes at 4 bytes per stereo 16-bit frame.
    EXPECT_EQ (reader->lengthInSamples, 10);
    EXPECT_TRUE (reader->getWalk().complete) << reader->getWalk().problem;
    // Closes this reader's stream before rewrite() opens its own and replaces the file.
    reader.reset();

    ASSERT_TRUE (rewrite (file));
    auto parsed = parseChunks (load (file));
    ASSERT_EQ (codesOf (parsed), (std::vector<std::string> { "JUNK", "fmt ", "odd ", "data" }));
    EXPECT_EQ (findChunk (parsed, "odd ")->body, bytes ("xyz"));
    EXPECT_EQ (findChunk (parsed, "data")->body, audio);
}

// Replacing the path that was passed in would turn the link into a plain file and leave the real
// one with its old content. The two checks at the end cover one of these each.
TEST (WavRewriteChunks, ASymbolicLinkStaysALink)
{
    auto folder = orvanta::test::makeTempFolder ("wav");
    auto real = writeFile (folder.getChildFile ("real.wav"), buildContainer ({ { "fmt ", formatBody (1, 1, 48000, 16) }, { "data", patternBytes (10, 1) } }));
    auto link = folder.getChildFile ("link.wav");
    ASSERT_TRUE (real.createSymbolicLink (link, true));

    ASSERT_TRUE (rewrite (link, [] (ChunkCollection& chunks) { chunks.getOrCreate (code ("iXML"))->data = newIxml(); }));
    EXPECT_TRUE (link.isSymbolicLink());
    EXPECT_NE (findChunk (parseChunks (load (real)), "iXML"), nullptr);
}
