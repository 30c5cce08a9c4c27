/*
 * Feeds damaged WAV and AIFF data to the chunk walker, the readers, the metadata parsers and the
 * rewrite. Two small valid samples are cut, given random bytes or given extreme sizes, and each
 * result goes through one shared routine that limits what may be held or claimed relative to the
 * input's size. Refusing an input is a correct outcome; crashing, reading out of bounds or holding
 * too much is not. The rewrite test works on real files, which must either keep their audio or
 * stay unchanged. Random numbers come from fixed seeds, so a failing round can be repeated.
 */
#include "ChunkFileBuilder.h"

#include "library/formats/AiffAudioFormat.h"
#include "library/formats/AiffAudioFormatReader.h"
#include "library/formats/ChunkWalker.h"
#include "library/formats/WavAudioFormat.h"
#include "library/formats/WavAudioFormatReader.h"
#include "library/metadata/BEXTReader.h"
#include "library/metadata/Id3Metadata.h"
#include "library/metadata/iXMLReader.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace chunktest;
using formats::ChunkCollection;

namespace
{
// A WAV file with metadata both before and after its audio, so that cuts and changed bytes reach
// each kind of chunk.
juce::MemoryBlock sampleWav()
{
    // Zero-filled: the 602 fixed bytes of a bext body and 8 bytes for the coding history.
    juce::MemoryBlock bext (610, true);
    std::memcpy (bext.getData(), "Desc", 4);
    // The explicit lengths keep the zero bytes, at which a plain C string would end. The literal
    // is split before "abc" because those letters are hex digits and would otherwise join the \x00
    // escape.
    return buildContainer ({ { "fmt ", formatBody (1, 2, 48000, 24) },
                             { "LIST", bytes (std::string ("INFOISFT\x04\x00\x00\x00"
                                                           "abc\0",
                                                           16)) },
                             { "bext", bext },
                             { "data", patternBytes (600, 1) },
                             { "iXML", bytes ("<BWFXML><PROJECT>P</PROJECT><TRACK_LIST><TRACK_COUNT>2</TRACK_COUNT></TRACK_LIST></BWFXML>") },
                             { "ID3 ", bytes (std::string ("ID3\x03\0\0\0\0\0\x0e"
                                                           "TIT2\0\0\0\x04\0\0\0abc",
                                                           24)) } });
}

// The AIFC counterpart: 100 frames of two 16-bit channels make the 400 sound bytes, and the
// three-byte NAME brings in a pad byte.
juce::MemoryBlock sampleAiff()
{
    return buildContainer ({ { "FVER", bytes (std::string ("\xa2\x80\x51\x40", 4)) },
                             { "COMM", commonBody (2, 100, 16, 44100.0, "sowt") },
                             { "NAME", bytes ("abc") },
                             { "SSND", soundBody (patternBytes (400, 2)) },
                             { "iXML", bytes ("<BWFXML/>") } },
                           "FORM", "AIFC", true);
}

// Adds up the bytes really held in memory, not the lengths that the file claims.
size_t capturedBytes (const ChunkCollection& chunks)
{
    size_t total = 0;

    for (auto& c : chunks.chunks)
        total += c->data.getSize();

    return total;
}

// Opens, re-scans and reads the whole input through the format; checks the
// bounds a hostile file must not break.
void exercise (juce::AudioFormat& format, const juce::MemoryBlock& data)
{
    // The stream refers to data without copying it, so data has to outlive the reader; it does, as
    // the caller holds it throughout.
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (new juce::MemoryInputStream (data, false), true));

    {
        // The walker gets a stream of its own and runs even when no reader could be opened, so
        // refused inputs test it too.
        juce::MemoryInputStream in (data, false);
        auto walk = formats::ChunkWalker::walk (in);

        for (auto& chunk : walk.chunks)
        {
            // A header can claim up to 4 GB; what the walker reports as available must still fit
            // in the input.
            ASSERT_LE (chunk.available, (juce::int64) data.getSize());
            ASSERT_GE (chunk.available, 0);
        }
    }

    if (reader == nullptr)
        return;

    auto* chunkReader = formats::ChunkAudioFormatReader::asChunkReader (reader.get());
    ASSERT_NE (chunkReader, nullptr);
    chunkReader->rescanChunks (false);
    // id3Data is counted on top of the chunks, so the sum may reach twice the input, while the
    // chunks alone must fit in it once.
    ASSERT_LE (capturedBytes (chunkReader->metadataChunks) + chunkReader->id3Data.getSize(), data.getSize() * 2);
    ASSERT_LE (capturedBytes (chunkReader->metadataChunks), data.getSize());
    chunkReader->rescanChunks (true);

    // Every sample takes at least one byte, so a larger claim cannot be true. The check also keeps
    // the loop below short.
    ASSERT_LE (reader->lengthInSamples * reader->numChannels, (juce::int64) data.getSize());
    juce::AudioBuffer<float> buffer ((int) reader->numChannels, 256);

    // Starts before the first frame and runs past the end; blocks of 256 every 200 frames overlap.
    // For 100 frames the starts are -10, 190 and 390.
    for (juce::int64 start = -10; start < reader->lengthInSamples + 300; start += 200)
        reader->read (&buffer, 0, 256, start, true, true);

    // The parsers only have to get through whatever was captured; their results are not checked.
    BEXTReader bext (reader->metadataValues);
    iXMLReader ixml (reader->metadataValues["iXML"]);
    ChunkCollection frames;
    formats::readId3FramesFromData (chunkReader->id3Data, frames);
}

template <typename Mutate>
void mutateMany (juce::AudioFormat& format, const juce::MemoryBlock& original, int count, Mutate&& mutate)
{
    // The fixed seed gives the same series of inputs on every run.
    juce::Random random (1234);

    for (int i = 0; i < count; ++i)
    {
        juce::MemoryBlock data (original);
        mutate (data, random);
        exercise (format, data);

        // A failed ASSERT inside exercise leaves only that function, so the loop has to stop
        // itself.
        if (::testing::Test::HasFatalFailure())
            return;
    }
}
} // namespace

// Tries every third length, from the empty input up to just below the full size, which puts cuts
// inside headers as well as bodies.
TEST (BadInput, EveryTruncationReadsSafely)
{
    formats::WavAudioFormat wav;
    formats::AiffAudioFormat aiff;

    for (auto* pair : { static_cast<juce::AudioFormat*> (&wav), static_cast<juce::AudioFormat*> (&aiff) })
    {
        auto original = pair == &wav ? sampleWav() : sampleAiff();

        for (size_t length = 0; length < original.getSize(); length += 3)
        {
            exercise (*pair, juce::MemoryBlock (original.getData(), length));
            ASSERT_FALSE (HasFatalFailure()) << length;
        }
    }
}

TEST (BadInput, RandomBytesAndHostileSizesReadSafely)
{
    formats::WavAudioFormat wav;
    formats::AiffAudioFormat aiff;

    for (auto* format : { static_cast<juce::AudioFormat*> (&wav), static_cast<juce::AudioFormat*> (&aiff) })
    {
        auto original = format == &wav ? sampleWav() : sampleAiff();

        // Random bytes anywhere.
        mutateMany (*format, original, 400,
                    [] (juce::MemoryBlock& d, juce::Random& r)
                    {
            // Changes one to four bytes; the same position may be hit twice.
            for (int k = 1 + r.nextInt (4); --k >= 0;)
                static_cast<juce::uint8*> (d.getData())[r.nextInt ((int) d.getSize())] = (juce::uint8) r.nextInt (256);
        });

        // Size fields (every aligned 32-bit word) set to hostile values.
        const juce::uint32 sizes[] = { 0, 1, 7, 0x7fffffff, 0x80000000, 0xfffffffe, 0xffffffff };

        // Steps by two because chunks start at even offsets, so a size field need not lie on a
        // multiple of four. Offset 4 is the container's own length.
        for (size_t offset = 4; offset + 4 <= original.getSize(); offset += 2)
            for (auto size : sizes)
            {
                juce::MemoryBlock d (original);
                auto* p = static_cast<juce::uint8*> (d.getData()) + offset;
                // Written lowest byte first, as WAV reads it. AIFF reads the same bytes reversed,
                // so 1 becomes 0x01000000 there, and 0x80000000 becomes 128.
                p[0] = (juce::uint8) size;
                p[1] = (juce::uint8) (size >> 8);
                p[2] = (juce::uint8) (size >> 16);
                p[3] = (juce::uint8) (size >> 24);
                exercise (*format, d);
                ASSERT_FALSE (HasFatalFailure()) << offset;
            }
    }
}

// Chunks without a body take just 8 bytes each, so a small file could otherwise make the walker
// collect a huge list.
TEST (BadInput, ZeroLengthChunkFloodIsBounded)
{
    juce::MemoryOutputStream flood;

    for (size_t i = 0; i < formats::ChunkWalker::maxChunks + 10; ++i)
        flood.write ("zero\0\0\0\0", 8);

    // With a claimed length of 0, pad! does not cover the flood, and the walker meets each header
    // in it as a chunk.
    auto data = buildContainer ({ { "fmt ", formatBody (1, 1, 8000, 16) }, { "data", patternBytes (4, 1) }, { "pad!", flood.getMemoryBlock(), 0 } });
    juce::MemoryInputStream in (data, false);
    auto walk = formats::ChunkWalker::walk (in);
    // Stopping at the limit must be reported, so that callers do not take the list for the whole
    // file.
    EXPECT_FALSE (walk.complete);
    EXPECT_LE (walk.chunks.size(), formats::ChunkWalker::maxChunks);
}

// Damages a sample, tries to replace its iXML, and accepts just two outcomes: a complete file with
// the same audio, or the old bytes.
TEST (BadInput, RewritesOfDamagedFilesNeverDamageThem)
{
    auto folder = orvanta::test::makeTempFolder ("bad");
    juce::Random random (99);
    formats::WavAudioFormat wav;
    formats::AiffAudioFormat aiff;

    for (int i = 0; i < 120; ++i)
    {
        bool isWav = (i % 2) == 0;
        auto original = isWav ? sampleWav() : sampleAiff();
        juce::MemoryBlock data (original);

        // Every third round cuts the file, the others change one to three bytes. As formats
        // alternate, both get both kinds of damage: round 0 cuts a WAV, round 3 an AIFF.
        if (i % 3 == 0)
            data.setSize ((size_t) random.nextInt ((int) data.getSize()));
        else
            for (int k = 1 + random.nextInt (3); --k >= 0;)
                static_cast<juce::uint8*> (data.getData())[random.nextInt ((int) data.getSize())] = (juce::uint8) random.nextInt (256);

        auto file = writeFile (folder.getChildFile (isWav ? "f.wav" : "f.aif"), data);
        formats::ChunkAudioFormat& format = isWav ? static_cast<formats::ChunkAudioFormat&> (wav) : aiff;
        std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (file.createInputStream().release(), true));
        auto* chunkReader = formats::ChunkAudioFormatReader::asChunkReader (reader.get());

        // Without a chunk reader there is nothing to rewrite. The file is deleted here as well,
        // since each round must start with an empty folder.
        if (chunkReader == nullptr)
        {
            file.deleteFile();
            continue;
        }

        // Collects the file's chunks first, so the collection handed to the rewrite holds the old
        // metadata with only iXML replaced.
        chunkReader->rescanChunks (false);
        chunkReader->metadataChunks.getOrCreate (ChunkCollection::makeCode ("iXML"))->data = bytes ("<BWFXML/>\n");

        // What the file's audio chunk holds before the rewrite.
        juce::MemoryInputStream in (data, false);
        auto before = formats::ChunkWalker::walk (in);
        auto audioCode = ChunkCollection::makeCode (isWav ? "data" : "SSND");
        const auto* audioBefore = before.findFirst (audioCode);

        if (format.replaceMetadata (file, {}, &chunkReader->metadataChunks))
        {
            // A rewrite may succeed only if every chunk could be walked; otherwise it could drop
            // data it never saw.
            ASSERT_TRUE (before.complete) << i;
            juce::MemoryBlock after;
            file.loadFileAsData (after);
            juce::MemoryInputStream afterIn (after, false);
            auto walkAfter = formats::ChunkWalker::walk (afterIn);
            ASSERT_TRUE (walkAfter.complete) << i;
            const auto* audioAfter = walkAfter.findFirst (audioCode);

            if (audioBefore != nullptr)
            {
                ASSERT_NE (audioAfter, nullptr);
                ASSERT_EQ (audioAfter->length, audioBefore->length);
                // Compares through the two body offsets, because the rewrite may move the audio
                // chunk.
                ASSERT_EQ (std::memcmp (after.begin() + audioAfter->bodyOffset, data.begin() + audioBefore->bodyOffset, (size_t) audioBefore->length), 0) << i;
            }
        }
        else
        {
            juce::MemoryBlock after;
            file.loadFileAsData (after);
            ASSERT_EQ (after, data) << i;
        }

        juce::StringArray names;

        for (auto& f : folder.findChildFiles (juce::File::findFiles, false))
            names.add (f.getFileName());

        // Whether it succeeded or not, the rewrite must leave no temporary file next to the
        // target.
        ASSERT_EQ (names.size(), 1) << i << ": " << names.joinIntoString (" ");
        file.deleteFile();
    }
}

TEST (BadInput, GarbageTagsAndDocuments)
{
    juce::Random random (7);
    auto folder = orvanta::test::makeTempFolder ("bad");
    auto dest = folder.getChildFile ("pic.bin");

    for (int i = 0; i < 500; ++i)
    {
        auto garbage = patternBytes ((size_t) random.nextInt (200), (juce::uint32) i);

        // Every second round gets an ID3 signature, so the parser goes on into the random bytes
        // instead of stopping at the start.
        if (garbage.getSize() >= 4 && (i % 2) == 0)
            std::memcpy (garbage.getData(), "ID3\x03", 4);

        ChunkCollection frames;
        formats::readId3FramesFromData (garbage, frames);
        formats::extractId3Picture (garbage, dest.getFullPathName());

        size_t held = 0;

        for (auto& f : frames.chunks)
            held += f->data.getSize();

        // Frame sizes inside the tag are random too; the frames together must not hold more than
        // the tag itself.
        ASSERT_LE (held, garbage.getSize());

        iXMLReader reader (juce::String::createStringFromData (garbage.getData(), (int) garbage.getSize()));
        // The same garbage again inside a root element, so that it is also met as the content of a
        // document.
        iXMLReader wrapped ("<BWFXML>" + juce::String::createStringFromData (garbage.getData(), (int) garbage.getSize()) + "</BWFXML>");
    }
}
