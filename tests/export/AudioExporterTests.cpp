/*
 * Runs the audio exporter end to end on generated WAV files and judges it by what ends up on disk.
 * A source and a ClipModel go into startExport, the render runs on the exporter's thread, and an
 * ExportRecorder attached before the start collects progress, failures and completion. The output
 * is then probed, decoded or searched as raw bytes. To test failures, a stream wrapped around the
 * exporter's own refuses or stalls writes after a number of bytes. The later tests cover the
 * hidden partial file: its name, and its removal after a process was killed.
 */
#include "export/ExportTestSupport.h"

#include "core/OptionKeys.h"
#include "core/Options.h"
#include "core/VeskConstants.h"
#include "database/store/VeskDatabase.h"
#include "export/PartialExportFile.h"
#include "core/VeskLogger.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>

namespace orvanta::test
{
namespace
{
// A folder with one generated source file and an exporter writing beside it.
class ExporterTest : public ::testing::Test
{
protected:
    void SetUp() override { folder = makeTempFolder ("export"); }

    // The length is rounded to the nearest frame, since a product such as 48000 * 0.2 need not be
    // exact in floating point. The file name is fixed, so a test works with one source at a time.
    juce::File source (double rate, int channels, double seconds, const std::function<float (int, juce::int64)>& value = channelLevel)
    {
        return writeTestWav (folder.getChildFile ("Source.wav"), rate, channels, (juce::int64) std::llround (rate * seconds), value);
    }

    ExportSettings settingsFor (int rate, int bits, int format, const juce::String& destination = Destinations::folderOnDisk)
    {
        ExportSettings s;
        s.sampleRate = rate;
        s.bitDepth = bits;
        s.formatId = format;
        s.destinationName = destination;
        return s;
    }

    // Runs one export to completion (or its end) and returns the output.
    juce::File run (VeskAudioExporter& exporter, const VeskSound& sound, const ClipModel& clip, const ExportSettings& settings, const juce::File& output,
                    ExportRecorder& recorder)
    {
        // An empty string means that the export has started. The last argument, which would delete
        // the source, stays false.
        const auto error = exporter.startExport (sound, output, settings, clip, false);
        EXPECT_TRUE (error.isEmpty()) << error;
        // The wait also ends on a failure, so callers still have to look at completed() or the
        // failures.
        EXPECT_TRUE (recorder.waitForEnd());
        // The exporter is asked for the file because it can differ from the path passed in: an
        // extension is added, or a free name is chosen.
        return exporter.getOutputFile();
    }

    juce::File folder;
};

// A file that cannot be opened gives -1, which no expected length can equal.
juce::int64 framesOf (const juce::File& file)
{
    auto reader = openAudio (file);
    return reader != nullptr ? reader->lengthInSamples : -1;
}

// Lists files and folders directly inside the given one, visible entries first and then the hidden
// ones. The second pass matters because partial exports have names that begin with a dot and would
// otherwise go unnoticed.
juce::StringArray filesIn (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, false))
        names.add (f.getFileName());
    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
        if (f.isHidden())
            names.add (f.getFileName());
    // The order in which a folder is listed is not fixed, so the names are sorted with case
    // respected; lists compared with the result must be in the same order.
    names.sort (false);
    return names;
}
} // namespace

TEST (AudioExporterNames, ExtensionsFollowTheFormatCaseSensitively)
{
    struct Case
    {
        const char* path;
        int format;
        const char* expected;
    };
    // An extension is kept only if it matches exactly. "Door.WAV" becomes "Door.WAV.wav", an
    // extension of another format stays in the name, and an unknown format number yields
    // ".unknown".
    for (const auto& c :
         { Case { "/a/b/Door", 1, "/a/b/Door.wav" }, Case { "/a/b/Door.wav", 1, "/a/b/Door.wav" }, Case { "/a/b/Door.WAV", 1, "/a/b/Door.WAV.wav" },
           Case { "/a/b/Door.aiff", 2, "/a/b/Door.aiff" }, Case { "/a/b/Door.wav", 3, "/a/b/Door.wav.flac" }, Case { "/a/b/Door", 9, "/a/b/Door.unknown" } })
    {
        SCOPED_TRACE (c.path);
        EXPECT_EQ (VeskAudioExporter::withFormatExtension (c.path, VeskAudioExporter::getExtensionForFormat (c.format)).getFullPathName(), c.expected);
    }
}

TEST_F (ExporterTest, FormatsBitDepthsAndRatesAreWhatFfprobeReadsBack)
{
    const auto input = source (96000, 2, 1.0);
    const auto sound = makeSound (input, 96000, 2, 1.0);
    ClipModel clip (sound);
    clearSelection (clip);

    struct Case
    {
        int format, bits, rate;
        const char* codec;
    };
    // The codec names also reveal the byte order, little-endian for WAV and big-endian for AIFF.
    // For FLAC the name says nothing about the depth, so that is covered by the separate check of
    // the bits.
    for (const auto& c : { Case { 1, 24, 48000, "pcm_s24le" }, Case { 1, 16, 44100, "pcm_s16le" }, Case { 2, 24, 48000, "pcm_s24be" },
                           Case { 2, 16, 96000, "pcm_s16be" }, Case { 3, 24, 48000, "flac" }, Case { 3, 16, 88200, "flac" } })
    {
        SCOPED_TRACE (juce::String (c.format) + " " + juce::String (c.bits) + " " + juce::String (c.rate));
        VeskAudioExporter exporter;
        ExportRecorder recorder (exporter);
        // The test does not create the "out" folder and gives the name no extension; the exporter
        // has to supply both.
        const auto output = run (exporter, sound, clip, settingsFor (c.rate, c.bits, c.format), folder.getChildFile ("out/Result"), recorder);
        ASSERT_TRUE (recorder.completed()) << recorder.failures.joinIntoString (";");
        EXPECT_EQ (output.getFileExtension(), VeskAudioExporter::getExtensionForFormat (c.format));

        const auto info = probe (output);
        EXPECT_EQ (info.codec(), c.codec);
        EXPECT_EQ (info.sampleRate(), c.rate);
        EXPECT_EQ (info.channels(), 2);
        EXPECT_EQ (info.bits(), c.bits);
        EXPECT_EQ (framesOf (output), (juce::int64) c.rate) << "one second at the output rate";
    }
}

TEST_F (ExporterTest, HandlesSurroundTheSelectionAsFarAsTheFileReaches)
{
    // 48 kHz, 60 s; the rendered length in output samples.
    const auto input = source (48000, 1, 60.0);
    const auto sound = makeSound (input, 48000, 1, 60.0);

    struct Case
    {
        const char* name;
        juce::String destination;
        double start, end, handleSeconds, transposition;
        bool wholeFile;
        juce::int64 expectedFrames;
    };
    // In the first case 10 + 10 + 10 seconds give 30 * 48000 = 1440000 samples. An octave up plays
    // twice as fast, so a handle of 5 output seconds uses 10 seconds of source: 10 + 10 + 10
    // seconds of source fit into half the samples. The factor is a rounded semitone, slightly
    // above the true one, so the floor gives 719999 and not 720000.
    const Case cases[] = {
        { "10 s handles around 30-40 s", Destinations::proTools, 30, 40, 10, 0, false, 1440000 },
        { "a handle longer than what lies before is cut", Destinations::reaper, 5, 10, 10, 0, false, (5 + 5 + 10) * 48000 },
        { "a handle longer than what lies after is cut", Destinations::reaper, 50, 55, 10, 0, false, (10 + 5 + 5) * 48000 },
        { "the whole file reaches both ends", Destinations::proTools, 30, 40, 10, 0, true, 60 * 48000 },
        { "files get no handles", Destinations::folderOnDisk, 30, 40, 10, 0, true, 10 * 48000 },
        { "an octave up covers twice the source in half the samples", Destinations::adobePremiere, 20, 30, 5, 12, false,
          (juce::int64) std::floor (30.0 * 48000 / std::pow (1.0594630944, 12)) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A destination may have no such option, and then nothing is set. Where there is one, the
        // case writes its own value so that it does not depend on what an earlier case left.
        if (const auto key = Options::getExportOptionKey (Options::ExportTable::handleSize, c.destination))
            Options::setDouble (*key, c.handleSeconds);
        if (const auto key = Options::getExportOptionKey (Options::ExportTable::wholeFile, c.destination))
            Options::setBool (*key, c.wholeFile);

        ClipModel clip (sound);
        setSelection (clip, c.start, c.end);
        clip.state.setProperty (ClipModel::baseTranspositionId, c.transposition, nullptr);
        VeskAudioExporter exporter;
        ExportRecorder recorder (exporter);
        const auto output = run (exporter, sound, clip, settingsFor (48000, 24, 1, c.destination), folder.getChildFile ("handles/Out"), recorder);
        ASSERT_TRUE (recorder.completed());
        EXPECT_EQ (framesOf (output), c.expectedFrames);
        // The length is read by a second, independent program as well, so a header that disagrees
        // with the decoded audio would be noticed.
        EXPECT_EQ (probe (output).frames(), c.expectedFrames);

        // The handles in output samples put the region back where it was.
        const double ratio = std::pow (1.0594630944, c.transposition);
        const auto region = (juce::int64) std::floor ((c.end - c.start) * 48000 / ratio);
        // Taking both handles off must leave the selected region: in the first case 1440000 less
        // two handles of 480000 is 480000, or 10 seconds. Two samples of tolerance leave room for
        // rounding.
        EXPECT_NEAR ((double) (c.expectedFrames - exporter.getPreHandleOutputSamples() - exporter.getPostHandleOutputSamples()), (double) region, 2.0);
    }
}

TEST_F (ExporterTest, ReverseFadesChannelsAndMonoShapeTheAudio)
{
    // A rising ramp on channel 0, constant levels on the others.
    const auto ramp = [] (int ch, juce::int64 frame) { return ch == 0 ? (float) frame / 48000.0f * 0.5f : channelLevel (ch, frame); };
    // The ramp climbs from 0 to 0.5 within the second, so the direction of playback shows in any
    // two distant samples. The constant levels identify the other channels.
    const auto input = source (48000, 4, 1.0, ramp);
    const auto sound = makeSound (input, 48000, 4, 1.0);

    // Renders a fresh clip with one change applied and returns the decoded result. The selection
    // and the fades are cleared before the edit runs, so the edit can set them again and nothing
    // carries over between the blocks.
    const auto render = [&] (const std::function<void (ClipModel&)>& edit)
    {
        ClipModel clip (sound);
        clearSelection (clip);
        setFades (clip, 0.0, 0.0);
        edit (clip);
        VeskAudioExporter exporter;
        ExportRecorder recorder (exporter);
        const auto output = run (exporter, sound, clip, settingsFor (48000, 24, 1), folder.getChildFile ("shape/Out"), recorder);
        EXPECT_TRUE (recorder.completed());
        return readAll (output);
    };

    {
        SCOPED_TRACE ("forwards");
        const auto audio = render ([] (ClipModel&) {});
        ASSERT_EQ (audio.getNumChannels(), 4);
        EXPECT_LT (audio.getSample (0, 100), audio.getSample (0, 40000));
    }
    {
        SCOPED_TRACE ("reversed: the ramp falls");
        const auto audio = render ([] (ClipModel& c) { c.state.setProperty (ClipModel::reverseId, true, nullptr); });
        ASSERT_GT (audio.getNumSamples(), 40000);
        EXPECT_GT (audio.getSample (0, 100), audio.getSample (0, 40000));
        // Reversed, sample 100 comes from near the end of the ramp, where the level is about
        // 0.499.
        EXPECT_NEAR (audio.getSample (0, 100), 0.5f, 0.01f);
    }
    {
        SCOPED_TRACE ("fades: silent at both ends, full in the middle");
        const auto audio = render ([] (ClipModel& c) { setFades (c, 0.25, 0.25); });
        // Channel index 3 has a constant level of 0.4. A fade of 0.25 seconds covers 12000
        // samples, so at sample 6000 half of that level is expected, 0.2.
        EXPECT_NEAR (audio.getSample (3, 0), 0.0f, 0.01f);
        EXPECT_NEAR (audio.getSample (3, 24000), 0.4f, 0.001f);
        EXPECT_NEAR (audio.getSample (3, 6000), 0.2f, 0.02f) << "halfway up the fade-in";
        EXPECT_NEAR (audio.getSample (3, audio.getNumSamples() - 1), 0.0f, 0.01f);
    }
    {
        SCOPED_TRACE ("channel selection keeps channels 2 and 4 in order");
        const auto audio = render ([] (ClipModel& c) { c.setChannelEnableds ({ false, true, false, true }); });
        // The kept channels move together: output channel 0 holds source channel 2 with level 0.2,
        // and output channel 1 holds source channel 4 with 0.4.
        ASSERT_EQ (audio.getNumChannels(), 2);
        EXPECT_NEAR (audio.getSample (0, 24000), 0.2f, 0.001f);
        EXPECT_NEAR (audio.getSample (1, 24000), 0.4f, 0.001f);
    }
    {
        SCOPED_TRACE ("sum to mono of channels 2 and 3 is their mean");
        const auto audio = render (
            [] (ClipModel& c)
            {
            c.setChannelEnableds ({ false, true, true, false });
            c.state.setProperty (ClipModel::sumToMonoId, true, nullptr);
        });
        ASSERT_EQ (audio.getNumChannels(), 1);
        // The levels are 0.2 and 0.3, so their mean is 0.25; a plain sum would give 0.5.
        EXPECT_NEAR (audio.getSample (0, 24000), 0.25f, 0.001f);
    }
}

TEST_F (ExporterTest, TheMetadataCarriesBextAndTheSelectionsTrackList)
{
    const auto input = source (48000, 3, 1.0);
    auto sound = makeSound (input, 48000, 3, 1.0);
    // The ampersand has to be escaped in XML, so an exact match later shows that the text was
    // neither cut nor left escaped.
    sound.setProperty (SoundFields::description, "Door slam & echo");
    sound.setProperty (SoundFields::iXML, "<?xml version=\"1.0\"?><BWFXML><TRACK_LIST><TRACK_COUNT>3</TRACK_COUNT>"
                                          "<TRACK><CHANNEL_INDEX>1</CHANNEL_INDEX><INTERLEAVE_INDEX>1</INTERLEAVE_INDEX><NAME>Left</NAME></TRACK>"
                                          "<TRACK><CHANNEL_INDEX>2</CHANNEL_INDEX><INTERLEAVE_INDEX>2</INTERLEAVE_INDEX><NAME>Right</NAME></TRACK>"
                                          "<TRACK><CHANNEL_INDEX>3</CHANNEL_INDEX><INTERLEAVE_INDEX>3</INTERLEAVE_INDEX><NAME>Boom</NAME></TRACK>"
                                          "</TRACK_LIST></BWFXML>");
    ClipModel clip (sound);
    // Keeps the first and third channels, so the track list has to lose "Right" and lower its
    // count from 3 to 2.
    clip.setChannelEnableds ({ true, false, true });

    VeskDatabase database;
    // Here the exporter is given a database, unlike in the audio tests above, because this test is
    // about the metadata.
    VeskAudioExporter exporter (&database);
    ExportRecorder recorder (exporter);
    const auto output = run (exporter, sound, clip, settingsFor (48000, 24, 1), folder.getChildFile ("meta/Tagged"), recorder);
    ASSERT_TRUE (recorder.completed());

    const auto info = probe (output);
    EXPECT_EQ (info.channels(), 2);
    // ffmpeg names the broadcast-wave description "comment" and the originator "encoded_by".
    EXPECT_EQ (info.tag ("comment"), "Door slam & echo") << juce::JSON::toString (info.format);
    EXPECT_EQ (info.tag ("encoded_by"), "Orvanta");

    // ffmpeg does not read iXML: the chunk is found in the file's bytes.
    juce::MemoryBlock bytes;
    output.loadFileAsData (bytes);
    const std::string text (static_cast<const char*> (bytes.getData()), bytes.getSize());
    const auto start = text.find ("<TRACK_LIST>");
    ASSERT_NE (start, std::string::npos);
    // The checks are limited to the text between the tags, as a name like "Right" could also occur
    // elsewhere in the file.
    const juce::String trackList (text.substr (start, text.find ("</TRACK_LIST>", start) - start));
    EXPECT_TRUE (trackList.contains ("<TRACK_COUNT>2</TRACK_COUNT>"));
    EXPECT_TRUE (trackList.contains ("Left"));
    EXPECT_TRUE (trackList.contains ("Boom"));
    EXPECT_FALSE (trackList.contains ("Right")) << "the unselected channel is dropped";
}

TEST_F (ExporterTest, ASoundWithoutIxmlGetsNoMetadata)
{
    const auto input = source (48000, 1, 0.5);
    auto sound = makeSound (input, 48000, 1, 0.5);
    sound.setProperty (SoundFields::description, "No iXML");
    ClipModel clip (sound);
    VeskDatabase database;
    // The database is passed here too, so the missing comment tag is down to the sound having no
    // iXML.
    VeskAudioExporter exporter (&database);
    ExportRecorder recorder (exporter);
    const auto output = run (exporter, sound, clip, settingsFor (48000, 16, 1), folder.getChildFile ("plain/Plain"), recorder);
    ASSERT_TRUE (recorder.completed());
    EXPECT_TRUE (probe (output).tag ("comment").isEmpty());
}

TEST_F (ExporterTest, ImpossibleSettingsFailExplicitlyAndLeaveNoFile)
{
    const auto input = source (48000, 2, 0.5);
    const auto sound = makeSound (input, 48000, 2, 0.5);
    ClipModel clip (sound);

    struct Case
    {
        const char* name;
        int rate, bits, format;
    };
    for (const auto& c : { Case { "FLAC at 32 bits", 48000, 32, 3 }, Case { "AIFF at 32 bits", 48000, 32, 2 }, Case { "WAV at 12 bits", 48000, 12, 1 },
                           Case { "an unknown format", 48000, 24, 7 }, Case { "sample rate 0", 0, 24, 1 } })
    {
        SCOPED_TRACE (c.name);
        // Each combination gets its own folder, so a file left by one case cannot be blamed on
        // another.
        const auto out = folder.getChildFile ("fail-" + juce::String (c.format) + "-" + juce::String (c.bits) + "-" + juce::String (c.rate));
        out.createDirectory();
        VeskAudioExporter exporter;
        ExportRecorder recorder (exporter);
        // These settings are accepted by startExport, which run() checks. The refusal comes later
        // through the recorder, as a single failure without completion.
        run (exporter, sound, clip, settingsFor (c.rate, c.bits, c.format), out.getChildFile ("Result"), recorder);
        EXPECT_EQ (recorder.failures.size(), 1);
        EXPECT_FALSE (recorder.completed());
        EXPECT_TRUE (filesIn (out).isEmpty()) << filesIn (out).joinIntoString (",");
    }
}

TEST_F (ExporterTest, AnExportOntoItsOwnSourceGetsAFreeNameAndTheSourceStays)
{
    const auto input = source (48000, 2, 0.5);
    juce::MemoryBlock before;
    input.loadFileAsData (before);
    const auto sound = makeSound (input, 48000, 2, 0.5);
    ClipModel clip (sound);

    {
        // Named to show what the last argument of startExport decides.
        const bool deleteSource = false;
        VeskAudioExporter exporter;
        ExportRecorder recorder (exporter);
        // The output path is the source itself, which the render still has to read, so writing
        // there directly would destroy its input.
        ASSERT_TRUE (exporter.startExport (sound, folder.getChildFile ("Source.wav"), settingsFor (44100, 16, 1), clip, deleteSource).isEmpty());
        ASSERT_TRUE (recorder.waitForEnd());
        ASSERT_TRUE (recorder.completed());

        juce::MemoryBlock after;
        input.loadFileAsData (after);
        EXPECT_TRUE (after == before) << "the source is untouched";
        EXPECT_NE (exporter.getOutputFile(), input);
        EXPECT_EQ (exporter.getOutputFile().getParentDirectory(), folder);
        // The source has 48 kHz, so a rate of 44100 proves that the free name holds the new render
        // and not a copy.
        EXPECT_EQ (probe (exporter.getOutputFile()).sampleRate(), 44100);
        exporter.getOutputFile().deleteFile();
    }
}

namespace
{
// Streams that fail the way disks do, after a number of bytes.
class FailingStream : public juce::OutputStream
{
public:
    // Takes ownership of the inner stream. The callback receives the running byte total, including
    // the write being attempted, and a false result makes that write fail.
    FailingStream (std::unique_ptr<juce::OutputStream> inner, std::function<bool (juce::int64)> allow)
        : stream (std::move (inner))
        , allowWrite (std::move (allow))
    {
    }
    void flush() override { stream->flush(); }
    bool setPosition (juce::int64 p) override { return stream->setPosition (p); }
    juce::int64 getPosition() override { return stream->getPosition(); }
    bool write (const void* data, size_t size) override
    {
        // The total grows before the callback is asked, and neither a refused write nor a seek
        // lowers it. A disk that is full therefore stays full, even when the writer goes back to
        // update its header.
        written += (juce::int64) size;
        return allowWrite (written) && stream->write (data, size);
    }

private:
    std::unique_ptr<juce::OutputStream> stream;
    std::function<bool (juce::int64)> allowWrite;
    juce::int64 written = 0;
};

// Leaves the exporter's own logic unchanged and replaces just the stream it writes through.
class FaultyExporter : public VeskAudioExporter
{
public:
    explicit FaultyExporter (std::function<bool (juce::int64)> allow)
        : allowWrite (std::move (allow))
    {
    }
    // The thread has to end here and not in the base class: by the time the base destructor runs,
    // allowWrite and the override below are gone, though a render might still be using them.
    ~FaultyExporter() override { stopThread (2000); }

protected:
    std::unique_ptr<juce::OutputStream> createOutputStream (const juce::File& file) override
    {
        auto inner = VeskAudioExporter::createOutputStream (file);
        // A stream that could not be opened is passed on as null, so the exporter sees that
        // failure as usual.
        if (inner == nullptr)
            return nullptr;
        return std::make_unique<FailingStream> (std::move (inner), allowWrite);
    }

private:
    std::function<bool (juce::int64)> allowWrite;
};
} // namespace

TEST_F (ExporterTest, AFullDiskOrAVanishedFolderFailsWithoutAPartialFile)
{
    // Five seconds of stereo at 24 bits come to 5 * 48000 * 2 * 3 = 1440000 bytes, so the limit of
    // 200000 is reached in the middle of the render.
    const auto input = source (48000, 2, 5.0);
    juce::MemoryBlock before;
    input.loadFileAsData (before);
    const auto sound = makeSound (input, 48000, 2, 5.0);
    ClipModel clip (sound);
    const auto destination = folder.getChildFile ("dest");

    struct Case
    {
        const char* name;
        std::function<bool (juce::int64)> allow;
    };
    const Case cases[] = {
        { "the disk fills up", [] (juce::int64 written) { return written < 200000; } },
        { "the folder vanishes", [destination] (juce::int64 written) {
             // Removes the folder during the render but still lets the write through to the real
             // stream. The callback itself reports nothing wrong, so the exporter has to notice
             // the loss by other means.
             if (written > 200000 && destination.isDirectory())
                 destination.deleteRecursively();
             return true;
         } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        destination.createDirectory();
        // Stands at the very path that "Out" gets once its extension is added, so writing straight
        // to the final name would damage it.
        const auto previous = destination.getChildFile ("Out.wav");
        previous.replaceWithText ("an earlier export");
        FaultyExporter exporter (c.allow);
        ExportRecorder recorder (exporter);
        ASSERT_TRUE (exporter.startExport (sound, destination.getChildFile ("Out"), settingsFor (48000, 24, 1), clip, false).isEmpty());
        ASSERT_TRUE (recorder.waitForEnd());
        EXPECT_EQ (recorder.failures.size(), 1);
        EXPECT_FALSE (recorder.completed());
        // In the second case the folder may be gone, and then there is nothing left to compare.
        if (destination.isDirectory())
        {
            EXPECT_EQ (filesIn (destination), juce::StringArray { "Out.wav" }) << "no partial file";
            EXPECT_EQ (previous.loadFileAsString(), "an earlier export") << "an existing file is replaced only by a finished one";
        }
        juce::MemoryBlock after;
        input.loadFileAsData (after);
        EXPECT_TRUE (after == before);
        // Both cases share this folder, so it is emptied before the next one starts.
        destination.deleteRecursively();
    }
}

TEST_F (ExporterTest, AStopMidRenderLeavesNoFileAndNoCompletion)
{
    const auto input = source (48000, 2, 20.0);
    const auto sound = makeSound (input, 48000, 2, 20.0);
    ClipModel clip (sound);
    const auto destination = folder.getChildFile ("stopped");
    destination.createDirectory();

    // Writes wait for the test to let them go, so the stop lands mid-render.
    std::atomic<bool> release { false };
    // The callback refers to the flag, which is declared before the exporter and so is destroyed
    // after it.
    FaultyExporter exporter (
        [&release] (juce::int64 written)
        {
        // Holds the render after 100000 bytes of the 5760000 that 20 seconds need, so it cannot
        // finish before the stop.
        while (written > 100000 && ! release)
            juce::Thread::sleep (1);
        return true;
    });
    ExportRecorder recorder (exporter);
    ASSERT_TRUE (exporter.startExport (sound, destination.getChildFile ("Out"), settingsFor (48000, 24, 1), clip, false).isEmpty());
    // Waiting for the first progress value makes sure that the render is really under way.
    ASSERT_TRUE (pumpUntil ([&] { return ! recorder.progress.isEmpty(); }, 20000));
    // The stop is requested before the writes are released; in the opposite order the render could
    // run to its end first.
    exporter.signalThreadShouldExit();
    release = true;
    ASSERT_TRUE (exporter.waitForThreadToExit (10000));
    // Messages posted by the thread may still be waiting. They are delivered before the checks, so
    // a wrong completion or failure would be seen.
    pumpPostedMessages();

    EXPECT_FALSE (recorder.completed());
    // A requested stop is not an error, so neither kind of end is reported.
    EXPECT_TRUE (recorder.failures.isEmpty());
    EXPECT_TRUE (filesIn (destination).isEmpty()) << filesIn (destination).joinIntoString (",");
}

TEST_F (ExporterTest, ProgressRisesAndCompletesOnceAtOne)
{
    const auto input = source (48000, 1, 3.0);
    const auto sound = makeSound (input, 48000, 1, 3.0);
    ClipModel clip (sound);
    VeskAudioExporter exporter;
    ExportRecorder recorder (exporter);
    run (exporter, sound, clip, settingsFor (48000, 24, 1), folder.getChildFile ("p/Out"), recorder);
    ASSERT_TRUE (recorder.completed());
    // Equal neighbours are allowed, a step back is not. The exact value 1.0 may appear just once,
    // which rules out a second report of the end.
    for (int i = 1; i < recorder.progress.size(); ++i)
        EXPECT_LE (recorder.progress[i - 1], recorder.progress[i]);
    EXPECT_EQ (std::count (recorder.progress.begin(), recorder.progress.end(), 1.0f), 1);
}

TEST_F (ExporterTest, OnlyAWavExportLogsItsFormatLine)
{
    const auto input = source (48000, 1, 0.2);
    const auto sound = makeSound (input, 48000, 1, 0.2);
    ClipModel clip (sound);
    auto& logger = VeskLogger::getInstance();
    // The logger is shared by the whole process, so its level is remembered here and put back at
    // the end of the test.
    const auto level = logger.getLevel();
    logger.setLevel (VeskLogger::Level::debug);
    struct Case
    {
        int format;
        bool logged;
    };
    for (const auto& c : { Case { 1, true }, Case { 2, false }, Case { 3, false } })
    {
        SCOPED_TRACE (c.format);
        const auto logFile = logger.getLogFile();
        // The log already holds earlier text, so each case examines only what was added after this
        // point.
        const auto since = logFile.loadFileAsString().length();
        VeskAudioExporter exporter;
        ExportRecorder recorder (exporter);
        const auto output = run (exporter, sound, clip, settingsFor (44100, 16, c.format), folder.getChildFile ("logged/Out"), recorder);
        ASSERT_TRUE (recorder.completed());
        const auto logged = logFile.loadFileAsString().substring (since);
        EXPECT_EQ (logged.contains ("VeskAudioExporter::run:\tExporting Wav File: " + output.getFullPathName()), c.logged) << logged;
        // The rate in the line is the requested 44100, not the 48000 of the source.
        EXPECT_EQ (logged.contains ("VeskAudioExporter::run:\tSample Rate to use: 44100.000000Num channels: 1Bit depth: 16"), c.logged) << logged;
        // This line is expected for each of the formats. It proves that the log was written and
        // read, so the absence of the lines above means something for formats 2 and 3.
        EXPECT_TRUE (logged.contains ("VeskAudioExporter::run:\tCalculating Handles..."));
    }
    logger.setLevel (level);
}

TEST (PartialExportFileNames, TheNameFitsTheLimitWheneverTheOutputDoes)
{
    const juce::String id ("0123456789abcdef");
    const auto repeated = [] (const char* utf8, int times) { return juce::String::repeatedString (juce::String::fromUTF8 (utf8), times); };
    // A partial name adds 25 bytes to the output's name: a dot, ".export-" (8) and the id (16).
    // With ".wav" that leaves 226 of the 255 bytes for the stem. The 200-byte stem fits, while
    // those of 235 bytes and more have to be cut, and the multi-byte ones must not be cut inside a
    // character.
    const juce::String stems[] = {
        "Door",
        juce::String::repeatedString ("a", 200),
        juce::String::repeatedString ("a", 235),
        juce::String::repeatedString ("a", 251),
        repeated ("\xc3\xa9", 125), // 2-byte characters, 250 bytes
        repeated ("\xe2\x98\x83", 83), // 3-byte characters, 249 bytes
        repeated ("\xf0\x9d\x84\x9e", 62), // 4-byte characters, 248 bytes
        "Take.WAV",
    };
    for (const auto& stem : stems)
    {
        const auto output = stem + ".wav";
        SCOPED_TRACE (output.substring (0, 16) + "... " + juce::String ((int) output.getNumBytesAsUTF8()) + " bytes");
        const auto name = PartialExportFile::nameFor (output, id, 255);
        EXPECT_LE ((int) name.getNumBytesAsUTF8(), 255);
        EXPECT_TRUE (PartialExportFile::isPartialName (name));
        EXPECT_TRUE (name.endsWith (".export-" + id + ".wav"));
        // Hidden, and the output's stem cut at a character boundary.
        ASSERT_TRUE (name.startsWithChar ('.'));
        // Takes off the leading dot and the suffix, which leaves the part of the stem that was
        // kept.
        const auto kept = name.substring (1).upToLastOccurrenceOf (".export-", false, false);
        EXPECT_TRUE (stem.startsWith (kept));
        // Half a character at the cut would not survive being decoded again.
        EXPECT_EQ (juce::String::fromUTF8 (name.toRawUTF8()), name) << "valid UTF-8";
        if (output.getNumBytesAsUTF8() + 25 <= 255)
        {
            EXPECT_EQ (kept, stem) << "a name that fits keeps its whole stem";
        }
    }

    // Each name misses part of the pattern: an id that is not hexadecimal, no leading dot,
    // upper-case digits, 15 digits instead of 16, no export mark at all, or something after the
    // extension. Files like these may belong to the user and must not be taken for leftovers.
    const char* const others[] = { ".Out.export-notes.wav",
                                   "Out.export-0123456789abcdef.wav",
                                   ".Out.export-0123456789ABCDEF.wav",
                                   ".Out.export-0123456789abcde.wav",
                                   ".Out.wav",
                                   ".Out.export-0123456789abcdef.wav.bak" };
    for (auto* other : others)
        EXPECT_FALSE (PartialExportFile::isPartialName (other)) << other;
}

TEST_F (ExporterTest, ALongNameThatFitsIsExported)
{
    const auto input = source (48000, 1, 0.2);
    const auto sound = makeSound (input, 48000, 1, 0.2);
    ClipModel clip (sound);
    // The stems below are chosen for a limit of 255 bytes and would not test its edge on a file
    // system with another one.
    ASSERT_EQ (PartialExportFile::nameLimitOf (folder), 255);
    // With ".wav" the names take 239, 255 and 254 bytes. All are valid as outputs, but a partial
    // name with the full stem would be too long.
    const juce::String stems[] = { juce::String::repeatedString ("a", 235), juce::String::repeatedString ("b", 251),
                                   juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xa9"), 125) };
    for (int i = 0; i < (int) std::size (stems); ++i)
    {
        const auto& stem = stems[i];
        SCOPED_TRACE ((int) stem.getNumBytesAsUTF8());
        // The folder is named by index because the stem itself leaves no room for a prefix.
        const auto out = folder.getChildFile ("long-" + juce::String (i));
        VeskAudioExporter exporter;
        ExportRecorder recorder (exporter);
        const auto output = run (exporter, sound, clip, settingsFor (48000, 16, 1), out.getChildFile (stem), recorder);
        EXPECT_TRUE (recorder.completed()) << recorder.failures.joinIntoString ("; ");
        EXPECT_EQ (output.getFileName(), stem + ".wav");
        EXPECT_EQ (filesIn (out), juce::StringArray { stem + ".wav" }) << "no partial file left";
        // 0.2 seconds at 48 kHz are 9600 frames.
        EXPECT_EQ (framesOf (output), 9600);
    }
}

// Run only as the child of the test below (the folder comes from it): an
// export whose writes stall mid-way, so that the process can be killed
// with its partial file on disk.
TEST (KilledExport, DISABLED_StallsMidWayUntilKilled)
{
    // Test runs skip names with the DISABLED_ prefix unless told otherwise. The variable guards
    // against a run that includes them without the parent test, in which the stall would last
    // until the timeout.
    const auto folderPath = juce::SystemStats::getEnvironmentVariable ("ORVANTA_KILLED_EXPORT_FOLDER", {});
    if (folderPath.isEmpty())
        GTEST_SKIP() << "run by KilledExport.ThePartialFileGoesAtTheNextStart";
    const juce::File folder (folderPath);
    const auto input = writeTestWav (folder.getChildFile ("Source.wav"), 48000, 2, 48000 * 10, channelLevel);
    const auto sound = makeSound (input, 48000, 2, 10.0);
    ClipModel clip (sound);

    std::atomic<bool> stalled { false };
    FaultyExporter exporter (
        [&stalled] (juce::int64 written)
        {
        if (written > 100000)
        {
            // The flag is set before the endless loop, so the main thread learns that part of the
            // file has been written. The loop never returns, so this export can end only with the
            // process.
            stalled = true;
            for (;;)
                juce::Thread::sleep (50); // until killed
        }
        return true;
    });
    ExportSettings settings;
    settings.sampleRate = 48000;
    settings.bitDepth = 24;
    settings.formatId = 1;
    settings.destinationName = Destinations::folderOnDisk;
    ASSERT_TRUE (exporter.startExport (sound, folder.getChildFile ("out/Out"), settings, clip, false).isEmpty());
    ASSERT_TRUE (pumpUntil ([&] { return stalled.load(); }, 60000));
    // Tells the parent where this run's records are, then waits to be killed.
    ASSERT_TRUE (folder.getChildFile ("records").replaceWithText (PartialExportFile::getRecordsFolder().getFullPathName() + "\n"
                                                                  + juce::SystemStats::getEnvironmentVariable ("HOME", {})));
    // Keeps the process alive with its render held. The time limit ends it if the parent never
    // does so.
    pumpUntil ([] { return false; }, 120000);
    FAIL() << "not killed";
}

TEST (KilledExport, ThePartialFileGoesAtTheNextStart)
{
    const auto folder = makeTempFolder ("killed");
    ::setenv ("ORVANTA_KILLED_EXPORT_FOLDER", folder.getFullPathName().toRawUTF8(), 1);
    juce::ChildProcess child;
    // Starts this same test program again, limited to the one disabled test. The child inherits
    // the variable at launch, so it can be cleared right afterwards and does not reach other
    // tests.
    const bool started = child.start (juce::StringArray { juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(),
                                                          "--gtest_filter=KilledExport.DISABLED_StallsMidWayUntilKilled", "--gtest_also_run_disabled_tests" });
    ::unsetenv ("ORVANTA_KILLED_EXPORT_FOLDER");
    ASSERT_TRUE (started);
    const auto told = folder.getChildFile ("records");
    // The wait also ends when the child stops by itself, so a crash is reported at once and not
    // after two minutes.
    const bool stalled = pumpUntil ([&] { return told.existsAsFile() || ! child.isRunning(); }, 120000);
    child.kill();
    // The process must be gone before the folder is examined, or it could still change the files.
    child.waitForProcessToFinish (10000);
    ASSERT_TRUE (stalled && told.existsAsFile()) << child.readAllProcessOutput();

    juce::StringArray lines;
    lines.addLines (told.loadFileAsString());
    ASSERT_EQ (lines.size(), 2);
    const juce::File records (lines[0]);
    const juce::File childHome (lines[1]);

    // The kill left the hidden partial file, and no output.
    const auto out = folder.getChildFile ("out");
    const auto left = filesIn (out);
    ASSERT_EQ (left.size(), 1) << left.joinIntoString (",");
    EXPECT_TRUE (PartialExportFile::isPartialName (left[0])) << left[0];
    // Files of the folder that are no partial files stay, hidden or not.
    const juce::String bystanders[] = { ".Out.export-notes.wav", "Out.wav.export-0123456789abcdef", ".keep" };
    for (const auto& name : bystanders)
        out.getChildFile (name).replaceWithText ("the user's");

    // The records are those of the killed run, at the place it named. The result is the number of
    // partial files removed, one here.
    EXPECT_EQ (PartialExportFile::removeLeftovers (records), 1);
    juce::StringArray expected (bystanders, 3);
    // Sorted the same way as in filesIn, so that the two lists can be compared.
    expected.sort (false);
    EXPECT_EQ (filesIn (out), expected);
    EXPECT_TRUE (records.findChildFiles (juce::File::findFiles, false).isEmpty()) << "the records are gone";
    EXPECT_TRUE (folder.getChildFile ("Source.wav").existsAsFile());
    // With the records gone a second pass finds nothing, so repeating the clean-up does no harm.
    EXPECT_EQ (PartialExportFile::removeLeftovers (records), 0);

    // The killed run could not remove its own temporary home.
    if (childHome.getParentDirectory() == testHome().getParentDirectory() && childHome != testHome())
        childHome.deleteRecursively();
}

TEST_F (ExporterTest, StartExportRefusesAReadOnlyOutputAndAnUncreatableFolder)
{
    const auto input = source (48000, 1, 0.2);
    const auto sound = makeSound (input, 48000, 1, 0.2);
    ClipModel clip (sound);
    VeskAudioExporter exporter;

    const auto locked = folder.getChildFile ("Locked.wav");
    locked.replaceWithText ("x");
    locked.setReadOnly (true);
    // The reason is returned directly by startExport, before any render begins, so no recorder is
    // needed.
    EXPECT_EQ (exporter.startExport (sound, locked, settingsFor (48000, 24, 1), clip, false), "parent directory is read-only.");

    // A folder cannot be created below a regular file, whatever the permissions are, so this
    // failure does not depend on the user running the test.
    const auto blocker = folder.getChildFile ("blocker");
    blocker.replaceWithText ("a file where a folder should be");
    EXPECT_FALSE (exporter.startExport (sound, blocker.getChildFile ("sub/Out.wav"), settingsFor (48000, 24, 1), clip, false).isEmpty());
    // Neither refusal may leave the exporter's thread running.
    EXPECT_FALSE (exporter.isThreadRunning());
}
} // namespace orvanta::test
