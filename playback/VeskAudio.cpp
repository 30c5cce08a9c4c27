/*
 * Opens a sound's files and stacks playback sources over them: the group of readers feeds
 * readerSource, that feeds loopingSource, and that feeds transportSource. Loading takes the old
 * chain down first, opens one reader per file, and builds the new chain only when every file has
 * opened. The transport object is kept from one load to the next; only its source is swapped.
 */
#include "playback/VeskAudio.h"

#include "core/VeskLogger.h"
#include "library/formats/AiffAudioFormatReader.h"
#include "library/formats/ChunkCollection.h"
#include "library/formats/WavAudioFormatReader.h"

namespace
{
const juce::Identifier filePathField ("filePath");
}

VeskAudio::VeskAudio()
    : transportSource (std::make_unique<ReversibleAudioTransportSource>())
{
}

VeskAudio::~VeskAudio()
{
    group.clear();
    transportSource.reset();
    loopingSource.reset();
    readerSource.reset();
}

void VeskAudio::setExpectedLength (juce::AudioFormatReader& reader, juce::int64 expectedLengthInSamples)
{
    if (expectedLengthInSamples <= 0)
        return;

    if (reader.getFormatName().startsWithIgnoreCase ("Ogg"))
    {
        // The length is capped at the largest 32-bit value: 3000000000 samples become 2147483647.
        reader.lengthInSamples = (juce::int64) (juce::int32) juce::jmin<juce::int64> (expectedLengthInSamples, std::numeric_limits<juce::int32>::max());
        return;
    }

    // Our WAV and AIFF readers report only the frames present when the file
    // was opened. While the file is still arriving (its audio chunk shorter
    // than its header says) the length grows to the expected one, never
    // beyond what the header declares, so that no other chunk is read as
    // audio.
    const auto bytesPerFrame = (juce::int64) reader.numChannels * (juce::int64) (reader.bitsPerSample / 8);
    // Stays -1 unless the file proves incomplete, and then the reader's own length is left alone.
    juce::int64 declared = -1;

    if (auto* wav = dynamic_cast<formats::WavAudioFormatReader*> (&reader))
    {
        // 16-bit stereo has 4 bytes per frame, so a data chunk that declares 400000 bytes with
        // 100000 present gives 100000 declared frames.
        if (auto* data = wav->getWalk().findFirst (formats::ChunkCollection::makeCode ("data")))
            if (data->available < data->length && bytesPerFrame > 0)
                declared = data->length / bytesPerFrame;
    }
    else if (auto* aiff = dynamic_cast<formats::AiffAudioFormatReader*> (&reader))
    {
        // An AIFF common chunk starts with a 2-byte channel count followed by a 4-byte big-endian
        // frame count, hence offset 2 and the minimum of 6 bytes.
        const auto& common = aiff->getCommonChunk();
        if (auto* sound = aiff->getSoundChunk())
            if (sound->available < sound->length && common.getSize() >= 6)
                declared = (juce::int64) juce::ByteOrder::bigEndianInt (static_cast<const char*> (common.getData()) + 2);
    }

    if (declared > reader.lengthInSamples)
        reader.lengthInSamples = juce::jmin (declared, expectedLengthInSamples);
}

// Goes from the top down, because the transport points at the looping source, which in turn points
// at the reader source.
void VeskAudio::clearChain()
{
    transportSource->setSource (nullptr, 0, nullptr, 0.0, 2);
    loopingSource.reset();
    readerSource.reset();
}

bool VeskAudio::loadFilesIntoAudioSources (VeskSound sound, juce::int64 expectedLengthInSamples)
{
    transportSource->stop();
    clearChain();
    group.clear();

    // The old chain is already gone here, so an empty record leaves the engine silent.
    if (! sound.tree.isValid() || sound.tree.getNumProperties() == 0)
        return false;

    juce::StringArray paths;
    paths.add (sound.getPropertyAsString (filePathField));
    const auto multimono = sound.getMultimonoFiles();
    const bool isGroup = ! multimono.isEmpty();
    if (isGroup)
        paths = multimono;

    juce::AudioFormatManager formats;
    AudioResources::registerFormats (formats);
    // Zero marks the rate as not yet known; the first file then sets it for the whole group.
    sampleRate = 0.0;

    for (const auto& path : paths)
    {
        // juce::File expects an absolute path. A relative one becomes an empty File, which does
        // not exist and so ends in the failure branch below.
        const auto file = juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
        std::shared_ptr<juce::AudioFormatReader> reader;
        if (file.existsAsFile())
            reader.reset (formats.createReaderFor (file));

        // One unreadable or empty file fails the whole load, since a group with a channel missing
        // is not kept.
        if (reader == nullptr || reader->lengthInSamples < 1 || reader->numChannels < 1)
        {
            VeskLogger::getInstance().logError ("VeskAudio::loadFilesIntoAudioSources: ",
                                                "Error: Failed to get reader for: " + (file == juce::File() ? path : file.getFullPathName())
                                                    + " length: " + juce::String (expectedLengthInSamples));
            group.clear();
            return false;
        }

        setExpectedLength (*reader, expectedLengthInSamples);

        group.filePaths.add (file);
        group.readers.push_back (reader);
        if (sampleRate == 0.0)
            sampleRate = reader->sampleRate;

        // Each file of a multimono group gets a one-channel buffer; a single file gets one as wide
        // as its own channel count.
        auto buffer = std::make_shared<juce::AudioBuffer<float>> (isGroup ? 1 : (int) reader->numChannels, ReaderGroup::stagingFrames);
        // One small read here, so that whatever a reader sets up on its
        // first read (decoder state, scratch memory) is not done on the
        // audio thread.
        reader->read (buffer.get(), 0, 1, 0, true, true);
        buffer->clear();
        group.buffers.push_back (buffer);
        group.channelInfos.push_back (std::make_shared<juce::AudioSourceChannelInfo> (buffer.get(), 0, ReaderGroup::stagingFrames));
    }

    if (group.readers.empty())
        return false;

    const int c = group.getNumChannels();
    readerSource = std::make_unique<ReversingAudioFormatReaderSource> (group);
    loopingSource = std::make_unique<LoopingAudioSource> (readerSource.get(), c);

    transportSource->setSource (nullptr, 0, nullptr, 0.0, 2);
    // The transport is linked last, when the sources below it exist.
    transportSource->setSource (loopingSource.get(), 0, nullptr, sampleRate, c);
    transportSource->setPitch (0.0);
    loopingSource->setLoopEnabled (false);
    transportSource->setPosition (0.0);
    return true;
}

void VeskAudio::setSelectedChannels (juce::Array<bool> enabled)
{
    // The transport pointer is public and may have been reset by the owner; the group takes the
    // selection either way.
    if (transportSource != nullptr)
        transportSource->setSelectedChannels (enabled);
    group.selectedChannels = enabled;
}
