// Metadata rewrites over files made by ffmpeg and sox (generated at run time
// when the tools are installed; scripts/setup installs them): every chunk
// the rewrite does not set keeps its bytes, the audio stays byte-identical,
// and the tools read the result as the same sound.

#include "ChunkFileBuilder.h"

#include "library/formats/AiffAudioFormat.h"
#include "library/formats/ChunkAudioFormatReader.h"
#include "library/formats/MetadataChunkBuilders.h"
#include "library/formats/WavAudioFormat.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace chunktest;
using formats::ChunkCollection;

namespace
{
// Splits PATH at colons and looks for a file of that name in each folder. Relative entries are
// skipped because juce::File needs an absolute path. Existence is enough; whether the file can be
// executed is not checked.
bool haveTool (const char* name)
{
    for (auto folder : juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", {}), ":", {}))
        if (juce::File::isAbsolutePath (folder) && juce::File (folder).getChildFile (name).existsAsFile())
            return true;

    return false;
}

// Runs a tool with an argument list (no shell); its output, or empty with
// ok false when it failed.
juce::String run (const juce::StringArray& arguments, bool& ok)
{
    juce::ChildProcess process;
    // Only standard output is captured, so a tool's error messages never get into the returned
    // text.
    ok = process.start (arguments, juce::ChildProcess::wantStdOut);
    // Reading comes before waiting because it drains the pipe until the tool closes its output.
    // Waiting first could stall a tool that has filled the pipe. A tool that starts but exits with
    // a code other than 0 still has its text returned, so ok tells success, not the text.
    auto output = ok ? process.readAllProcessOutput() : juce::String();
    ok = ok && process.waitForProcessToFinish (30000) && process.getExitCode() == 0;
    return output.trim();
}

// One file to generate. The aiff flag picks the chunk parser and the format class, and decides
// whether a "bext" chunk is written and checked.
struct ToolFile
{
    const char* name;
    const char* tool;
    std::vector<const char*> arguments; // the output file is appended (sox: before the effect)
    bool aiff;
};

// The PCM that sox decodes from a file, as raw bytes.
juce::MemoryBlock decodedBySox (const juce::File& file)
{
    // The name drops the extension, so ffmpeg-s16.wav and ffmpeg-s16.aiff both decode to
    // ffmpeg-s16-decoded.raw. Deleting it after each read keeps one case from seeing the other's
    // samples.
    auto raw = file.getSiblingFile (file.getFileNameWithoutExtension() + "-decoded.raw");
    bool ok = false;
    // Raw output has no header, so comparing two results compares samples only.
    run ({ "sox", file.getFullPathName(), "-t", "raw", raw.getFullPathName() }, ok);
    auto data = ok ? readWholeFile (raw) : juce::MemoryBlock();
    raw.deleteFile();
    return data;
}

// Gives codec, sample rate, channel count and length as one line of text, so a change in any of
// them shows up as a string difference.
juce::String probe (const juce::File& file)
{
    bool ok = false;
    auto text =
        run ({ "ffprobe", "-v", "error", "-show_entries", "stream=codec_name,sample_rate,channels,duration_ts", "-of", "compact=p=0", file.getFullPathName() },
             ok);
    return ok ? text : juce::String ("ffprobe failed");
}
} // namespace

TEST (ToolFileRewrite, KeepsEveryOtherChunkAndTheAudioOfFilesMadeByFfmpegAndSox)
{
    const ToolFile files[] = {
        { "ffmpeg-s16.wav", "ffmpeg", { "-f", "lavfi", "-i", "sine=frequency=440:duration=0.2", "-c:a", "pcm_s16le" }, false },
        { "ffmpeg-bext.wav",
          "ffmpeg",
          { "-f", "lavfi", "-i", "sine=frequency=330:duration=0.2", "-c:a", "pcm_s16le", "-write_bext", "1", "-metadata", "description=From ffmpeg",
            "-metadata", "originator=Tool" },
          false },
        { "ffmpeg-rf64-s24.wav",
          "ffmpeg",
          { "-f", "lavfi", "-i", "sine=frequency=440:duration=0.2:sample_rate=48000", "-ac", "2", "-c:a", "pcm_s24le", "-rf64", "always" },
          false },
        { "ffmpeg-f32.wav", "ffmpeg", { "-f", "lavfi", "-i", "sine=frequency=440:duration=0.2", "-ac", "3", "-c:a", "pcm_f32le" }, false },
        { "ffmpeg-s16.aiff", "ffmpeg", { "-f", "lavfi", "-i", "sine=frequency=440:duration=0.2", "-ac", "2", "-c:a", "pcm_s16be" }, true },
        { "sox-f32x3.wav", "sox", { "-n", "-b", "32", "-e", "floating-point", "-c", "3" }, false },
        { "sox-u8.wav", "sox", { "-n", "-b", "8", "-e", "unsigned-integer" }, false },
        { "sox-s16.aiff", "sox", { "-n", "-b", "16", "-c", "2" }, true },
        { "sox-s24.aifc", "sox", { "-n", "-b", "24", "-e", "signed-integer" }, true },
    };

    // All three tools are needed, and the check comes before any folder is made. exiftool is
    // optional and is looked for at its point of use.
    if (! haveTool ("ffmpeg") || ! haveTool ("sox") || ! haveTool ("ffprobe"))
        GTEST_SKIP() << "ffmpeg, ffprobe and sox are not installed (scripts/setup installs them)";

    auto folder = orvanta::test::makeTempFolder ("tools");

    for (auto& f : files)
    {
        SCOPED_TRACE (f.name);
        auto file = folder.getChildFile (f.name);
        juce::StringArray arguments { f.tool };

        if (juce::String (f.tool) == "ffmpeg")
        {
            // With -y ffmpeg overwrites an existing output file instead of asking.
            arguments.addArray ({ "-hide_banner", "-loglevel", "error", "-y" });

            for (auto a : f.arguments)
                arguments.add (a);

            arguments.add (file.getFullPathName());
        }
        else
        {
            for (auto a : f.arguments)
                arguments.add (a);

            // sox takes effects after the output name, so the file path goes between the format
            // options and "synth".
            arguments.addArray ({ file.getFullPathName(), "synth", "0.2", "sine", "440", "vol", "0.5" });
        }

        bool made = false;
        run (arguments, made);
        ASSERT_TRUE (made && file.existsAsFile());

        // Chunks, samples and probe text are recorded now because the rewrite changes this same
        // file.
        auto before = readWholeFile (file);
        auto chunksBefore = parseChunks (before, f.aiff);
        auto pcmBefore = decodedBySox (file);
        auto probeBefore = probe (file);
        ASSERT_FALSE (pcmBefore.isEmpty());

        formats::WavAudioFormat wav;
        formats::AiffAudioFormat aiff;
        // The cast makes both branches of the conditional refer to the base class, so the
        // reference binds to wav or aiff itself and not to a copy.
        formats::ChunkAudioFormat& format = f.aiff ? static_cast<formats::ChunkAudioFormat&> (aiff) : wav;
        std::unique_ptr<juce::AudioFormatReader> plain (format.createReaderFor (file.createInputStream().release(), true));
        auto* reader = formats::ChunkAudioFormatReader::asChunkReader (plain.get());
        ASSERT_NE (reader, nullptr);
        reader->rescanChunks (false);
        // The collection goes to replaceMetadata below, so the capture must be complete before it
        // is edited.
        ASSERT_TRUE (reader->metadataChunks.captureComplete);

        // These values feed only the two chunk builders. The reader's own metadataValues are
        // passed on as they were read, and the new texts reach the file through the chunk
        // collection.
        juce::StringPairArray values;
        values.set ("bwav description", "Rewritten description");
        values.set ("iXML", "<?xml version=\"1.0\"?><BWFXML><PROJECT>Tools</PROJECT></BWFXML>");
        auto bext = formats::createBWAVChunk (values);
        auto ixml = formats::createIXMLChunk (values);

        // An existing "bext", as in ffmpeg-bext.wav, has its data replaced; otherwise a new entry
        // is made. AIFF files get only the iXML chunk.
        if (! f.aiff)
            reader->metadataChunks.getOrCreate (ChunkCollection::makeCode ("bext"))->data = bext;

        reader->metadataChunks.getOrCreate (ChunkCollection::makeCode ("iXML"))->data = ixml;
        ASSERT_TRUE (format.replaceMetadata (file, reader->metadataValues, &reader->metadataChunks));
        // The reader is released only after the rewrite because its values and chunks are
        // arguments of that call.
        plain.reset();

        // Every chunk the rewrite does not set or lay out itself keeps its
        // bytes and its order.
        auto after = parseChunks (readWholeFile (file), f.aiff);
        std::vector<std::string> keptBefore, keptAfter;
        // These codes are left out of the order comparison only. "fmt ", "data", "COMM" and "SSND"
        // still have their bodies compared in the loop further down.
        const std::vector<std::string> rewritten { "bext", "iXML", "JUNK", "ds64", "fmt ", "data", "COMM", "SSND" };

        for (auto& c : chunksBefore)
            if (std::find (rewritten.begin(), rewritten.end(), c.code) == rewritten.end())
                keptBefore.push_back (c.code);

        for (auto& c : after)
            if (std::find (rewritten.begin(), rewritten.end(), c.code) == rewritten.end())
                keptAfter.push_back (c.code);

        EXPECT_EQ (keptAfter, keptBefore);

        for (auto& c : chunksBefore)
        {
            if (c.code == "bext" || c.code == "iXML" || c.code == "JUNK" || c.code == "ds64")
                continue;

            auto* same = findChunk (after, c.code);
            ASSERT_NE (same, nullptr) << c.code;
            EXPECT_EQ (same->body, c.body) << c.code;
        }

        EXPECT_EQ (findChunk (after, "iXML")->body, ixml);

        if (! f.aiff)
        {
            // Only the first 346 bytes are compared, so a difference after them does not fail the
            // test.
            EXPECT_EQ (juce::MemoryBlock (findChunk (after, "bext")->body.getData(), 346), juce::MemoryBlock (bext.getData(), 346));
        }

        // The tools read the same sound from the result.
        EXPECT_EQ (decodedBySox (file), pcmBefore);
        EXPECT_EQ (probe (file), probeBefore);

        // Three -s options make exiftool print the bare value, which can then be compared without
        // a tag name.
        if (! f.aiff && haveTool ("exiftool"))
        {
            bool ok = false;
            auto description = run ({ "exiftool", "-s", "-s", "-s", "-Description", file.getFullPathName() }, ok);
            EXPECT_EQ (description, "Rewritten description");
        }
    }
}
