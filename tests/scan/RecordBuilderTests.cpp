#include "ScanEndRecorder.h"

#include "core/SoundFields.h"
#include "library/formats/ChunkFormatRegistry.h"
#include "scan/VeskScanner.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace
{
namespace F = SoundFields;

juce::File scratch (const juce::String& name)
{
    auto folder = orvanta::test::testHome().getChildFile ("records").getNonexistentChildFile ("run", "");
    folder.createDirectory();
    return folder.getChildFile (name);
}

// A short WAV file written with JUCE's own writer, with the given
// broadcast-wave values.
juce::File writeWav (const juce::File& file, int channels, double rate, const juce::StringPairArray& values = {})
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), rate, static_cast<unsigned> (channels), 24, values, 0));
    juce::AudioBuffer<float> buffer (channels, 4800);
    buffer.clear();
    writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    return file;
}

struct Builder
{
    Builder() { formats::ChunkFormatRegistry::registerFormats (manager); }
    VeskScanner::ScanResult build (const juce::File& f, const juce::StringArray& multimono = {}, bool update = false)
    {
        VeskScanner::ScanContext context { "user1", "coll1", "txn1", 1234, update, true, {} };
        return VeskScanner::createMetadataWithFile (manager, f, multimono, context);
    }
    juce::AudioFormatManager manager;
};

// A WAV file whose broadcast-wave description holds the given bytes: JUCE's
// writer writes a placeholder of the same length (every byte ASCII), and the
// placeholder's bytes are then replaced in the file.
juce::File writeWavWithDescriptionBytes (const juce::File& file, const std::string& bytes)
{
    const std::string placeholder (bytes.size(), 'x');
    juce::StringPairArray values;
    values.set (juce::WavAudioFormat::bwavDescription, juce::String (placeholder));
    writeWav (file, 1, 44100.0, values);

    juce::MemoryBlock data;
    file.loadFileAsData (data);
    auto* begin = static_cast<char*> (data.getData());
    auto* end = begin + data.getSize();
    auto* at = std::search (begin, end, placeholder.begin(), placeholder.end());
    EXPECT_NE (at, end);
    if (at != end)
        std::copy (bytes.begin(), bytes.end(), at);
    file.replaceWithData (data.getData(), data.getSize());
    return file;
}

juce::String rawText (const std::string& bytes)
{
    return juce::String (juce::CharPointer_UTF8 (bytes.data()), juce::CharPointer_UTF8 (bytes.data() + bytes.size()));
}

bool holdsBytes (const juce::MemoryBlock& data, const std::string& bytes)
{
    auto* begin = static_cast<const char*> (data.getData());
    return std::search (begin, begin + data.getSize(), bytes.begin(), bytes.end()) != begin + data.getSize();
}

juce::StringArray textsOf (const juce::var& v)
{
    juce::StringArray out;
    if (auto* a = v.getArray())
        for (const auto& x : *a)
            out.add (x.toString());
    return out;
}
} // namespace

TEST (RecordBuilder, WavRecordHasTheFileFieldsAndTheContext)
{
    juce::StringPairArray values;
    values.set (juce::WavAudioFormat::bwavDescription, "Door slam");
    const auto f = writeWav (scratch ("Door.wav"), 2, 48000.0, values);
    Builder b;
    const auto result = b.build (f);
    const auto& s = result.sound;
    ASSERT_GT (s.tree.getNumProperties(), 0);
    EXPECT_EQ (s.getProperty (F::veskUUID).toString().length(), 32);
    EXPECT_EQ (s.getProperty (F::filename).toString(), "Door.wav");
    EXPECT_EQ (s.getProperty (F::filename_normalized).toString(), "door.wav");
    EXPECT_EQ (s.getProperty (F::filePath).toString(), f.getFullPathName());
    EXPECT_EQ (s.getProperty (F::filePath_normalized).toString(), f.getFullPathName().toLowerCase());
    EXPECT_EQ (static_cast<int> (s.getProperty (F::channelNumber)), 2);
    EXPECT_EQ (static_cast<int> (s.getProperty (F::sampleRate)), 48000);
    EXPECT_EQ (static_cast<int> (s.getProperty (F::bitDepth)), 24);
    EXPECT_EQ (s.getProperty (F::fileType).toString(), "WAV");
    EXPECT_DOUBLE_EQ (static_cast<double> (s.getProperty (F::durationSeconds)), 0.1);
    EXPECT_EQ (static_cast<int> (s.getProperty (F::multimono)), 0);
    EXPECT_EQ (static_cast<juce::int64> (s.getProperty (F::timeAdded)), 1234);
    EXPECT_EQ (s.getProperty (F::userId).toString(), "user1");
    EXPECT_EQ (textsOf (s.getProperty (F::userLib)), juce::StringArray ("coll1"));
    EXPECT_EQ (textsOf (s.getProperty (F::collectionsToSync)), juce::StringArray ("coll1"));
    EXPECT_EQ (static_cast<int> (s.getProperty (F::version)), 13);
    EXPECT_EQ (static_cast<juce::int64> (s.getProperty (F::fileModified)), f.getLastModificationTime().toMilliseconds());
    EXPECT_TRUE (result.invalidFields.size() == 0);

    // An update keeps the existing identity and time added.
    const auto again = b.build (f, {}, true);
    EXPECT_FALSE (again.sound.tree.hasProperty (F::veskUUID));
    EXPECT_FALSE (again.sound.tree.hasProperty (F::timeAdded));
}

TEST (RecordBuilder, MultimonoGroupCountsItsFiles)
{
    const auto l = writeWav (scratch ("Take1.L.wav"), 1, 44100.0);
    const auto r = writeWav (l.getSiblingFile ("Take1.R.wav"), 1, 44100.0);
    Builder b;
    const auto s = b.build (l, { l.getFullPathName(), r.getFullPathName() }).sound;
    EXPECT_EQ (static_cast<int> (s.getProperty (F::channelNumber)), 2);
    EXPECT_EQ (static_cast<int> (s.getProperty (F::multimono)), 1);
    EXPECT_EQ (textsOf (s.getProperty (F::multimonoFiles)), juce::StringArray (l.getFullPathName(), r.getFullPathName()));
}

TEST (RecordBuilder, UnreadableFilesGiveAnEmptyRecord)
{
    Builder b;
    const auto text = scratch ("notes.wav");
    text.replaceWithText ("not audio at all");
    const auto empty = scratch ("empty.wav");
    empty.create();
    for (const auto& f : { text, empty, scratch ("missing.wav") })
        EXPECT_EQ (b.build (f).sound.tree.getNumProperties(), 0) << f.getFileName();
}

TEST (RecordBuilder, InvalidUtf8IsRepairedAndReported)
{
    VeskSound sound;
    const char bad[] = "ok \xff\xfe end";
    const auto badText = juce::String (juce::CharPointer_UTF8 (bad));
    sound.setProperty (F::description, badText);
    sound.setProperty (F::filename, "fine.wav");
    sound.setProperty (F::channelNumber, 2);
    auto invalid = VeskScanner::validateMetadata (sound);
    ASSERT_EQ (invalid.size(), 1);
    EXPECT_EQ (invalid.getAllKeys()[0], "description");
    EXPECT_EQ (sound.getProperty (F::description).toString(), "ok ?? end");
    EXPECT_EQ (sound.getProperty (F::filename).toString(), "fine.wav");

    // An invalid path is reported and kept as it is.
    VeskSound refused;
    refused.setProperty (F::filePath, badText);
    invalid = VeskScanner::validateMetadata (refused);
    EXPECT_TRUE (invalid.containsKey ("filePath"));
    EXPECT_EQ (refused.getProperty (F::filePath).toString(), badText);
}

// A description that is not valid UTF-8 (Latin-1 "é", a Windows-1252 quote)
// is stored with "?" for each invalid byte and reported with its bytes as
// read, in the scanner's list and in the skipped-files log.
TEST (RecordBuilder, AWavDescriptionOfInvalidUtf8IsRepairedAndLogged)
{
    struct Case
    {
        std::string bytes;
        const char* stored;
    };
    for (const auto& c : { Case { "Caf\xe9 door", "Caf? door" }, Case { "Don\x92t slam", "Don?t slam" } })
    {
        const auto f = writeWavWithDescriptionBytes (scratch ("Door.wav"), c.bytes);
        Builder b;
        const auto result = b.build (f);
        ASSERT_GT (result.sound.tree.getNumProperties(), 0) << c.stored;
        EXPECT_EQ (result.sound.getProperty (F::description).toString(), c.stored);
        EXPECT_EQ (result.sound.getProperty (F::description_normalized).toString(), juce::String (c.stored).toLowerCase());
        ASSERT_TRUE (result.invalidFields.containsKey ("description")) << c.stored;
        EXPECT_EQ (std::string (result.invalidFields["description"].toRawUTF8()), c.bytes);

        VeskScanner scanner;
        ScanEndRecorder recorder;
        scanner.addScanListener (&recorder);
        scanner.startScan (nullptr, { f.getFullPathName() }, {});
        ASSERT_TRUE (orvanta::test::pumpUntil ([&] { return recorder.finishes > 0 && ! scanner.isThreadRunning(); }, 20000));

        const auto line = "File: " + f.getFullPathName().toStdString() + " Field: description Value: " + c.bytes;
        EXPECT_TRUE (recorder.getSkipped().contains (rawText (line))) << recorder.getSkipped().joinIntoString ("\n");
        juce::MemoryBlock log;
        ASSERT_TRUE (VeskScanner::getSkippedFilesLog().loadFileAsData (log));
        EXPECT_TRUE (holdsBytes (log, "======= Files With Invalid Metadata Fields =======\r\n"));
        EXPECT_TRUE (holdsBytes (log, line + "\r\n"));
    }
}

TEST (RecordBuilder, LogSectionTimesHaveNoLeadingZeroInTheDayOrTheHour)
{
    struct Case
    {
        int year, month, day, hours, minutes, seconds;
        const char* text;
    };
    // month counts from 0 (juce::Time)
    for (const auto& c : { Case { 2026, 11, 5, 9, 5, 3, "5 Dec 2026 9:05:03" }, Case { 2026, 11, 15, 9, 5, 3, "15 Dec 2026 9:05:03" },
                           Case { 2025, 2, 1, 0, 0, 0, "1 Mar 2025 0:00:00" }, Case { 2025, 2, 31, 23, 59, 59, "31 Mar 2025 23:59:59" } })
        EXPECT_EQ (VeskScanner::formatLogSectionTime (juce::Time (c.year, c.month, c.day, c.hours, c.minutes, c.seconds, 0, true)), c.text);

    // A section is dated with that form of the time it is written.
    const auto log = scratch ("skippedfiles.log");
    const auto before = VeskScanner::formatLogSectionTime (juce::Time::getCurrentTime());
    VeskScanner::writeSkippedFilesLog (log, { "/a/x.txt" }, {});
    const auto after = VeskScanner::formatLogSectionTime (juce::Time::getCurrentTime());
    const auto firstLine = juce::StringArray::fromLines (log.loadFileAsString())[0];
    EXPECT_TRUE (firstLine == "////////// " + before + " //////////" || firstLine == "////////// " + after + " //////////") << firstLine;
}

TEST (RecordBuilder, SkippedFilesLogSectionFormat)
{
    const auto log = scratch ("skippedfiles.log");
    VeskScanner::writeSkippedFilesLog (log, { "/a/x.txt", "/a/y.txt" }, { "File: /a/z.wav Field: description Value: v" });
    VeskScanner::writeSkippedFilesLog (log, { "/b.txt" }, {});
    const auto text = log.loadFileAsString();
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n')); // every break is CR LF
    juce::StringArray lines;
    lines.addTokens (text.trimEnd(), "\r\n", "");
    lines.removeEmptyStrings (false);
    ASSERT_EQ (lines.size(), 8);
    EXPECT_TRUE (lines[0].startsWith ("////////// ") && lines[0].endsWith (" //////////"));
    EXPECT_EQ (lines[1], "/a/x.txt");
    EXPECT_EQ (lines[2], "/a/y.txt");
    EXPECT_EQ (lines[3], "======= Files With Invalid Metadata Fields =======");
    EXPECT_EQ (lines[4], "File: /a/z.wav Field: description Value: v");
    EXPECT_TRUE (lines[5].startsWith ("////////// "));
    EXPECT_EQ (lines[6], "/b.txt");
    EXPECT_EQ (lines[7], "======= Files With Invalid Metadata Fields =======");
}
