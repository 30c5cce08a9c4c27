// The scanner over a tree of every kind of file it meets: WAV and RF64,
// AIFF and AIFC, FLAC, Ogg Vorbis and MP3, beside text, empty and cut-off
// files. Each readable file gives a record with the properties of its audio;
// the others are listed as skipped, and nothing on disk changes.

#include "ScanEndRecorder.h"

#include "core/SoundFields.h"
#include "library/formats/ChunkFormatRegistry.h"
#include "scan/VeskScanner.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
namespace F = SoundFields;

// The byte-built WAV, RF64 and AIFC files share this rate and length, so a complete one lasts 4800
// / 48000 = 0.1 s. expectations() takes its rate from here too.
constexpr int rate = 48000;
constexpr int frames = 4800; // 0.1 s

// Mono 16-bit samples of a quiet sine.
juce::MemoryBlock pcm16 (int count, bool bigEndian)
{
    juce::MemoryOutputStream out;
    for (int i = 0; i < count; ++i)
    {
        const auto v = (juce::int16) (8000.0 * std::sin (i * 0.05));
        if (bigEndian)
            out.writeShortBigEndian (v);
        else
            out.writeShort (v);
    }
    return out.getMemoryBlock();
}

// Writes one chunk: a four-byte id, the size, the body, and a zero byte after a body of odd length
// so that the next chunk starts at an even offset. The declared size is passed apart from the body
// because the two may differ: the cut-off WAV declares 9600 bytes over a body of 2400, and RF64
// declares 0xFFFFFFFF.
void writeChunk (juce::MemoryOutputStream& out, const char* id, const juce::MemoryBlock& body, juce::uint32 declared, bool bigEndian)
{
    out.write (id, 4);
    if (bigEndian)
        out.writeIntBigEndian ((int) declared);
    else
        out.writeInt ((int) declared);
    out.write (body.getData(), body.getSize());
    if (body.getSize() % 2 == 1)
        out.writeByte (0);
}

juce::MemoryBlock waveFormat()
{
    // The 16-byte PCM body: format 1, one channel, the rate, bytes per second (48000 * 2 = 96000),
    // bytes per frame (2) and bits per sample (16). It has to agree with the mono 16-bit samples
    // of pcm16().
    juce::MemoryOutputStream f;
    f.writeShort (1);
    f.writeShort (1);
    f.writeInt (rate);
    f.writeInt (rate * 2);
    f.writeShort (2);
    f.writeShort (16);
    return f.getMemoryBlock();
}

// A RIFF/WAVE file, or an RF64 one (sizes in its "ds64" chunk, 0xFFFFFFFF in
// the headers). keptFrames below frames cuts the file off inside its data.
juce::MemoryBlock waveFile (bool rf64, int keptFrames = frames)
{
    const auto samples = pcm16 (frames, false);
    juce::MemoryOutputStream chunks;
    if (rf64)
    {
        juce::MemoryOutputStream ds64;
        // Counts everything after the 8-byte RF64 header: "WAVE" (4), the ds64 chunk (8 + 28), the
        // fmt chunk (8 + 16) and the data chunk (8 + 9600), 9672 in all. It is summed by hand
        // because ds64 comes first and must hold the total before the other chunks are written.
        const auto riffSize = (juce::int64) (4 + 8 + 28 + 8 + 16 + 8 + samples.getSize());
        ds64.writeInt64 (riffSize);
        ds64.writeInt64 ((juce::int64) samples.getSize());
        ds64.writeInt64 (frames);
        // The length of an optional table, here empty, which ends the body at 8 + 8 + 8 + 4 = 28
        // bytes, the size declared for it below.
        ds64.writeInt (0);
        writeChunk (chunks, "ds64", ds64.getMemoryBlock(), 28, false);
    }
    writeChunk (chunks, "fmt ", waveFormat(), 16, false);
    // At two bytes a frame, 1200 kept frames give 2400 bytes, while the size declared for the
    // chunk stays that of all 4800 frames.
    const auto kept = juce::MemoryBlock (samples.getData(), (size_t) keptFrames * 2);
    writeChunk (chunks, "data", kept, rf64 ? 0xffffffffu : (juce::uint32) samples.getSize(), false);

    juce::MemoryOutputStream out;
    out.write (rf64 ? "RF64" : "RIFF", 4);
    // The chunks hold just the kept samples, so the missing bytes are added back: with 1200 frames
    // kept, 4 + 2432 + 3600 * 2 = 9636, the same size a complete file declares. For RF64, -1 is
    // written as 0xFFFFFFFF.
    out.writeInt (rf64 ? -1 : (int) (4 + chunks.getDataSize() + (size_t) (frames - keptFrames) * 2));
    out.write ("WAVE", 4);
    out.write (chunks.getData(), chunks.getDataSize());
    return out.getMemoryBlock();
}

// An AIFC file of uncompressed big-endian samples ("NONE").
juce::MemoryBlock aifcFile()
{
    juce::MemoryOutputStream fver;
    fver.writeIntBigEndian ((int) 0xA2805140u);
    juce::MemoryOutputStream comm;
    comm.writeShortBigEndian (1);
    comm.writeIntBigEndian (frames);
    comm.writeShortBigEndian (16);
    // The exponent 0x400E less the bias of 16383 is 15, and with it the leading mantissa bits
    // 0xBB80 read as 48000. These bytes do not follow the rate constant, so a change there needs a
    // change here.
    const juce::uint8 rate48k[10] = { 0x40, 0x0E, 0xBB, 0x80, 0, 0, 0, 0, 0, 0 }; // 48000 as an 80-bit float
    comm.write (rate48k, 10);
    comm.write ("NONE", 4);
    comm.writeByte (0); // empty compression name
    comm.writeByte (0);
    juce::MemoryOutputStream ssnd;
    // Offset and block size, both zero: the samples start straight after these eight bytes.
    ssnd.writeIntBigEndian (0);
    ssnd.writeIntBigEndian (0);
    const auto samples = pcm16 (frames, true);
    ssnd.write (samples.getData(), samples.getSize());

    juce::MemoryOutputStream chunks;
    // The form type goes into the same stream as the chunks because the FORM size counts it, so
    // getDataSize() below is already the right value.
    chunks.write ("AIFC", 4);
    writeChunk (chunks, "FVER", fver.getMemoryBlock(), 4, true);
    writeChunk (chunks, "COMM", comm.getMemoryBlock(), (juce::uint32) comm.getDataSize(), true);
    writeChunk (chunks, "SSND", ssnd.getMemoryBlock(), (juce::uint32) ssnd.getDataSize(), true);
    juce::MemoryOutputStream out;
    out.write ("FORM", 4);
    out.writeIntBigEndian ((int) chunks.getDataSize());
    out.write (chunks.getData(), chunks.getDataSize());
    return out.getMemoryBlock();
}

// MPEG-1 layer III frames at 128 kbit/s, 44.1 kHz, mono, whose granules
// carry no data: each decodes as 1,152 frames of silence.
juce::MemoryBlock mp3File (int mpegFrames)
{
    // The exact quotient is 417.96. The headers set no padding bit, so it is rounded down, and
    // each header must follow the last at exactly this distance for a decoder to stay in step.
    constexpr size_t frameBytes = 417; // 144 × 128000 / 44100
    juce::MemoryBlock data (frameBytes * (size_t) mpegFrames, true);
    auto* bytes = static_cast<juce::uint8*> (data.getData());
    for (int f = 0; f < mpegFrames; ++f)
    {
        auto* h = bytes + (size_t) f * frameBytes;
        h[0] = 0xFF;
        h[1] = 0xFB;
        h[2] = 0x90;
        h[3] = 0xC0;
    }
    return data;
}

void writeWithJuce (juce::AudioFormat& format, const juce::File& file, double sampleRate)
{
    // The writer takes over the stream and completes the file when it is destroyed on return, so a
    // caller may read the file straight after the call. ASSERT_NE leaves just this helper, not the
    // test that called it.
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (new juce::FileOutputStream (file), sampleRate, 1, 16, {}, 0));
    ASSERT_NE (writer, nullptr) << file.getFileName();
    juce::AudioBuffer<float> buffer (1, (int) (sampleRate / 10));
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        buffer.setSample (0, i, 0.25f * (float) std::sin (i * 0.05));
    writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

void writeBytes (const juce::File& file, const juce::MemoryBlock& data) { ASSERT_TRUE (file.replaceWithData (data.getData(), data.getSize())); }

// Ties a file of the tree to what the scanner must report for it. The seconds are an inclusive
// range: equal bounds ask for an exact duration, apart from rounding error, and the lossy formats
// get some room.
struct Expected
{
    const char* name;
    const char* fileType; // nullptr: not imported
    int sampleRate;
    double minSeconds, maxSeconds;
};

// Every file of the tree with what its record must show.
const std::vector<Expected>& expectations()
{
    // The rows and makeFormatTree() must name the same files, since the scan test compares its
    // file count with the number of rows. For the MP3s, 40 frames last 40 * 1152 / 44100 = 1.04 s,
    // and the cut file's 11 whole frames last 0.29 s.
    static const std::vector<Expected> all = {
        { "plain.wav", "WAV", rate, 0.1, 0.1 },
        { "wide.rf64.wav", "WAV", rate, 0.1, 0.1 },
        { "cut-in-data.wav", "WAV", rate, 0.025, 0.025 }, // the part that is there
        { "tone.aif", "AIFF", 44100, 0.1, 0.1 },
        { "tone.aifc", "AIFF", rate, 0.1, 0.1 },
        { "tone.flac", "FLAC", 44100, 0.1, 0.1 },
        { "tone.ogg", "Ogg-Vorbis", 44100, 0.09, 0.11 },
        { "silence.mp3", "MP3", 44100, 0.9, 1.05 },
        { "cut-mid-frame.mp3", "MP3", 44100, 0.2, 0.35 },
        { "notes.txt", nullptr, 0, 0, 0 },
        { "empty.wav", nullptr, 0, 0, 0 },
        { "cut-in-header.aif", nullptr, 0, 0, 0 },
        { "header-only.wav", nullptr, 0, 0, 0 },
    };
    return all;
}

juce::File makeFormatTree()
{
    // A new folder for each call, so the tests never see each other's files.
    auto root = orvanta::test::testHome().getChildFile ("formatscan").getNonexistentChildFile ("tree", "");
    root.createDirectory();
    writeBytes (root.getChildFile ("plain.wav"), waveFile (false));
    writeBytes (root.getChildFile ("wide.rf64.wav"), waveFile (true));
    writeBytes (root.getChildFile ("cut-in-data.wav"), waveFile (false, frames / 4));
    juce::AiffAudioFormat aiff;
    writeWithJuce (aiff, root.getChildFile ("tone.aif"), 44100.0);
    writeBytes (root.getChildFile ("tone.aifc"), aifcFile());
    juce::FlacAudioFormat flac;
    writeWithJuce (flac, root.getChildFile ("tone.flac"), 44100.0);
    juce::OggVorbisAudioFormat ogg;
    writeWithJuce (ogg, root.getChildFile ("tone.ogg"), 44100.0);
    writeBytes (root.getChildFile ("silence.mp3"), mp3File (40));
    const auto mp3 = mp3File (12);
    // 12 * 417 = 5004 bytes less 200 leaves 4804: 11 whole frames (4587 bytes) and 217 bytes of
    // the twelfth.
    writeBytes (root.getChildFile ("cut-mid-frame.mp3"), juce::MemoryBlock (mp3.getData(), mp3.getSize() - 200));
    root.getChildFile ("notes.txt").replaceWithText ("not audio");
    root.getChildFile ("empty.wav").create();
    juce::MemoryBlock aif;
    root.getChildFile ("tone.aif").loadFileAsData (aif);
    // 20 bytes hold the 12-byte FORM header and the id and size of the first chunk, but nothing of
    // that chunk's body. tone.aif must have been written before this step.
    writeBytes (root.getChildFile ("cut-in-header.aif"), juce::MemoryBlock (aif.getData(), 20));
    const auto wav = waveFile (false);
    // 12 bytes are "RIFF", the size and "WAVE", with no fmt or data chunk after them.
    writeBytes (root.getChildFile ("header-only.wav"), juce::MemoryBlock (wav.getData(), 12));
    return root;
}

} // namespace

TEST (ScannerFormats, EachKindOfFileGivesTheRecordOfItsAudioOrIsSkipped)
{
    const auto root = makeFormatTree();
    juce::AudioFormatManager manager;
    formats::ChunkFormatRegistry::registerFormats (manager);
    const VeskScanner::ScanContext context { "user1", "coll1", "txn1", 1234, false, true, {} };

    for (const auto& e : expectations())
    {
        SCOPED_TRACE (e.name);
        const auto file = root.getChildFile (e.name);
        // Builds the record directly, one file at a time, without a scan thread or listener, so a
        // failure here points at reading the file and not at the walk over the tree.
        const auto sound = VeskScanner::createMetadataWithFile (manager, file, {}, context).sound;
        if (e.fileType == nullptr)
        {
            // An unreadable file must give a record with no properties at all, not a partly filled
            // one.
            EXPECT_EQ (sound.tree.getNumProperties(), 0);
            continue;
        }
        ASSERT_GT (sound.tree.getNumProperties(), 0);
        EXPECT_EQ (sound.getProperty (F::fileType).toString(), e.fileType);
        EXPECT_EQ (static_cast<int> (sound.getProperty (F::sampleRate)), e.sampleRate);
        EXPECT_EQ (static_cast<int> (sound.getProperty (F::channelNumber)), 1);
        EXPECT_EQ (sound.getProperty (F::filePath).toString(), file.getFullPathName());
        const auto seconds = static_cast<double> (sound.getProperty (F::durationSeconds));
        EXPECT_GE (seconds, e.minSeconds - 1.0e-9);
        EXPECT_LE (seconds, e.maxSeconds + 1.0e-9);
    }
}

TEST (ScannerFormats, AScanOfTheTreeSkipsExactlyTheUnreadableFilesAndChangesNothing)
{
    const auto root = makeFormatTree();
    auto listing = [&root]
    {
        // One line per file with its name, modification time and a hash of its content, so a
        // rewritten, added or removed file changes the list. The lines are sorted because a
        // directory's order is not guaranteed.
        juce::StringArray lines;
        for (const auto& f : root.findChildFiles (juce::File::findFiles, true, "*"))
        {
            juce::MemoryBlock data;
            f.loadFileAsData (data);
            lines.add (f.getFileName() + " " + juce::String (f.getLastModificationTime().toMilliseconds()) + " "
                       + juce::String (data.toBase64Encoding().hashCode64()));
        }
        lines.sort (false);
        return lines;
    };
    const auto before = listing();

    VeskScanner scanner;
    ScanEndRecorder recorder;
    scanner.addScanListener (&recorder);
    scanner.startScan (nullptr, { root.getFullPathName() }, {});
    // The finish report and the end of the thread are separate events. Both are awaited, so the
    // scanner is at rest when its results and the files are read.
    ASSERT_TRUE (orvanta::test::pumpUntil ([&] { return recorder.finishes > 0 && ! scanner.isThreadRunning(); }, 20000));

    juce::StringArray expectedSkipped;
    for (const auto& e : expectations())
        if (e.fileType == nullptr)
            expectedSkipped.add (root.getChildFile (e.name).getFullPathName());
    expectedSkipped.sort (false);
    auto skipped = recorder.getSkipped();
    skipped.sort (false);
    EXPECT_EQ (skipped, expectedSkipped);
    // Skipped files count as processed too: 13 here, 4 of them skipped.
    EXPECT_EQ (scanner.getFilesProcessed(), (int) expectations().size());
    EXPECT_EQ (listing(), before);
}
