// Reads the metadata of 5,000 generated WAV files (bext, LIST/INFO and iXML
// chunks; the audio is never read): opening the reader alone, and opening it
// plus mapping the values to sound fields as the scanner does, and opening it
// plus capturing every chunk as the metadata write-back does; beside them the
// floor of opening each file and reading its first 4 KB, and the mapping
// alone; and the floor and the read-and-map taken in turn, with the ratio
// of their times.
// "items_per_second" is files per second.

#include "library/formats/ChunkText.h"
#include "library/formats/PositionalFileInputStream.h"
#include "library/formats/MetadataChunkBuilders.h"
#include "library/formats/WavAudioFormat.h"
#include "library/formats/WavAudioFormatReader.h"
#include "library/metadata/BEXTReader.h"
#include "library/metadata/iXMLReader.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace
{
constexpr int numFiles = 5000;

juce::File benchFolder()
{
    static juce::File folder =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("orvanta-metadata-bench-" + juce::String (juce::Time::currentTimeMillis()));
    return folder;
}

void writeChunk (juce::OutputStream& out, const char* code, const juce::MemoryBlock& body)
{
    out.write (code, 4);
    out.writeInt ((int) body.getSize());
    out << body;

    if ((body.getSize() & 1) != 0)
        out.writeByte (0);
}

std::vector<juce::File> makeFiles()
{
    auto folder = benchFolder();
    folder.createDirectory();
    std::vector<juce::File> files;
    juce::MemoryBlock audio (16384, true);

    for (int i = 0; i < numFiles; ++i)
    {
        juce::StringPairArray values;
        values.set ("bwav description", "Door slam heavy wooden interior " + juce::String (i));
        values.set ("bwav originator", "Orvanta bench");
        values.set ("bwav origination date", "2025-10-16");
        values.set ("bwav origination time", "12:00:00");
        values.set ("bwav time reference", juce::String (i * 48000));
        values.set ("bwav coding history", "A=PCM,F=48000,W=24,M=stereo,T=bench");
        values.set ("iXML", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<BWFXML><IXML_VERSION>1.61</IXML_VERSION>"
                            "<PROJECT>Bench</PROJECT><SCENE>"
                                + juce::String (i)
                                + "</SCENE><TAKE>1</TAKE>"
                                  "<NOTE>Generated file</NOTE><TRACK_LIST><TRACK_COUNT>2</TRACK_COUNT>"
                                  "<TRACK><NAME>L</NAME><INTERLEAVE_INDEX>1</INTERLEAVE_INDEX></TRACK>"
                                  "<TRACK><NAME>R</NAME><INTERLEAVE_INDEX>2</INTERLEAVE_INDEX></TRACK></TRACK_LIST>"
                                  "<STEINBERG><ATTR_LIST><ATTR><TYPE>string</TYPE><NAME>MediaLibrary</NAME><VALUE>Bench Library</VALUE></ATTR>"
                                  "<ATTR><TYPE>string</TYPE><NAME>MediaCategoryPost</NAME><VALUE>DOORS</VALUE></ATTR>"
                                  "<ATTR><TYPE>string</TYPE><NAME>MediaArtist</NAME><VALUE>Someone</VALUE></ATTR></ATTR_LIST></STEINBERG></BWFXML>");

        juce::MemoryOutputStream body;
        juce::MemoryOutputStream fmt;
        fmt.writeShort (1);
        fmt.writeShort (2);
        fmt.writeInt (48000);
        fmt.writeInt (48000 * 6);
        fmt.writeShort (6);
        fmt.writeShort (24);
        writeChunk (body, "fmt ", fmt.getMemoryBlock());
        writeChunk (body, "bext", formats::createBWAVChunk (values));
        juce::MemoryOutputStream info;
        info.write ("INFO", 4);
        writeChunk (info, "ISFT", juce::MemoryBlock ("Orvanta\0", 8));
        writeChunk (body, "LIST", info.getMemoryBlock());
        writeChunk (body, "data", audio);
        writeChunk (body, "iXML", formats::createIXMLChunk (values));

        juce::MemoryOutputStream whole;
        whole.write ("RIFF", 4);
        whole.writeInt ((int) body.getDataSize() + 4);
        whole.write ("WAVE", 4);
        whole << body.getMemoryBlock();

        // Written without juce::FileOutputStream, whose flush syncs every
        // file to disk: the fixture is ready in a second, not a minute.
        auto file = folder.getChildFile ("sound" + juce::String (i) + ".wav");
        std::unique_ptr<std::FILE, int (*) (std::FILE*)> out (std::fopen (file.getFullPathName().toRawUTF8(), "wb"), &std::fclose);

        if (out == nullptr || std::fwrite (whole.getData(), 1, whole.getDataSize(), out.get()) != whole.getDataSize())
            std::abort();

        files.push_back (file);
    }

    return files;
}

const std::vector<juce::File>& files()
{
    static std::vector<juce::File> all = makeFiles();
    return all;
}

enum class Work
{
    readOnly,
    readAndMap,
    capture
};

// One pass over the files: each opened through the WAV reader, as the
// scanner opens them, and, by `work`, its values counted, mapped or its
// chunks captured.
size_t readPass (const std::vector<juce::File>& list, formats::WavAudioFormat& format, Work work)
{
    size_t found = 0;

    for (auto& f : list)
    {
        std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (formats::PositionalFileInputStream::open (f).release(), true));

        if (reader == nullptr)
            continue;

        if (work == Work::capture)
        {
            auto* chunkReader = formats::ChunkAudioFormatReader::asChunkReader (reader.get());
            chunkReader->rescanChunks (false);
            found += (size_t) chunkReader->metadataChunks.chunks.size();
        }
        else if (work == Work::readAndMap)
        {
            BEXTReader bext (reader->metadataValues);
            iXMLReader ixml (formats::metadataText (reader->metadataValues, "iXML"));
            found += (size_t) (bext.tree.getNumProperties() + ixml.tree.getNumProperties());
        }
        else
        {
            found += (size_t) reader->metadataValues.size();
        }
    }

    return found;
}

// One pass of the floor every metadata read stands on: open each file and
// read its first 4 KB, nothing else.
size_t floorPass (const std::vector<juce::File>& list)
{
    char buffer[4096];
    size_t got = 0;

    for (auto& f : list)
    {
        juce::FileInputStream in (f);
        got += (size_t) juce::jmax (0, in.read (buffer, (int) sizeof (buffer)));
    }

    return got;
}

void warmUp (const std::vector<juce::File>& list, formats::WavAudioFormat& format)
{
    for (auto& f : list)
        std::unique_ptr<juce::AudioFormatReader> (format.createReaderFor (f.createInputStream().release(), true));
}

void readAll (benchmark::State& state, Work work)
{
    auto& list = files();
    formats::WavAudioFormat format;
    warmUp (list, format);

    for (auto _ : state)
        benchmark::DoNotOptimize (readPass (list, format, work));

    state.SetItemsProcessed ((int64_t) state.iterations() * (int64_t) list.size());
}

void BM_OpenAndRead4KBFloor (benchmark::State& state)
{
    auto& list = files();

    for (auto _ : state)
        benchmark::DoNotOptimize (floorPass (list));

    state.SetItemsProcessed ((int64_t) state.iterations() * (int64_t) list.size());
}

// The floor and the read-and-map passes taken in turn, so that both see
// the machine as it is at that moment (on a shared machine the speed of
// both drifts between one benchmark and the next): "floor_ratio" is the
// floor's time over the read-and-map time, summed over the iterations.
void BM_ReadAndMapAgainstFloor (benchmark::State& state)
{
    auto& list = files();
    formats::WavAudioFormat format;
    warmUp (list, format);
    double floorSeconds = 0, readSeconds = 0;

    for (auto _ : state)
    {
        auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize (floorPass (list));
        auto t1 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize (readPass (list, format, Work::readAndMap));
        auto t2 = std::chrono::steady_clock::now();
        floorSeconds += std::chrono::duration<double> (t1 - t0).count();
        readSeconds += std::chrono::duration<double> (t2 - t1).count();
    }

    state.counters["floor_ratio"] = floorSeconds / readSeconds;
    state.SetItemsProcessed ((int64_t) state.iterations() * (int64_t) list.size());
}

// The mapping alone, over the values of files opened before the
// measurement.
void BM_MapWavMetadata (benchmark::State& state)
{
    auto& list = files();
    formats::WavAudioFormat format;
    std::vector<juce::StringPairArray> values;

    for (auto& f : list)
        if (std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (f.createInputStream().release(), true)); reader != nullptr)
            values.push_back (reader->metadataValues);

    for (auto _ : state)
    {
        size_t found = 0;

        for (auto& v : values)
        {
            BEXTReader bext (v);
            iXMLReader ixml (formats::metadataText (v, "iXML"));
            found += (size_t) (bext.tree.getNumProperties() + ixml.tree.getNumProperties());
        }

        benchmark::DoNotOptimize (found);
    }

    state.SetItemsProcessed ((int64_t) state.iterations() * (int64_t) values.size());
}

void BM_ReadWavMetadata (benchmark::State& state) { readAll (state, Work::readOnly); }
void BM_ReadAndMapWavMetadata (benchmark::State& state) { readAll (state, Work::readAndMap); }
void BM_CaptureWavChunks (benchmark::State& state) { readAll (state, Work::capture); }
} // namespace

BENCHMARK (BM_OpenAndRead4KBFloor)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ReadWavMetadata)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ReadAndMapWavMetadata)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_CaptureWavChunks)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_MapWavMetadata)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ReadAndMapAgainstFloor)->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    benchFolder().deleteRecursively();
    return 0;
}
