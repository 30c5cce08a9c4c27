#include "library/formats/WavAudioFormat.h"

#include "core/VeskLogger.h"
#include "library/formats/SafeFileReplacer.h"
#include "library/formats/WavAudioFormatReader.h"
#include "library/formats/WavAudioFormatWriter.h"
#include "library/formats/WaveChannelMask.h"

namespace orvanta
{
namespace
{
const juce::String logPrefix ("WavAudioFormat::replaceMetadata:");
}

WavAudioFormat::WavAudioFormat()
    : ChunkAudioFormat ("WAV file", juce::StringArray (".wav", ".bwf"))
{
}

WavAudioFormat::~WavAudioFormat() = default;

juce::Array<int> WavAudioFormat::getPossibleSampleRates()
{
    return { 8000, 11025, 12000, 16000, 22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000, 352800, 384000 };
}

juce::Array<int> WavAudioFormat::getPossibleBitDepths() { return { 8, 16, 24, 32 }; }

bool WavAudioFormat::isChannelLayoutSupported (const juce::AudioChannelSet& channelSet)
{
    if (channelSet.size() < 1 || channelSet.size() > 256)
        return false;

    if (channelSet.isDiscreteLayout() || channelSet == juce::AudioChannelSet::mono() || channelSet == juce::AudioChannelSet::stereo())
        return true;

    return WaveChannelMask::fromChannelSet (channelSet) != 0;
}

juce::AudioFormatReader* WavAudioFormat::createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails)
{
    if (sourceStream == nullptr)
        return nullptr;

    auto reader = std::make_unique<WavAudioFormatReader> (sourceStream);

    if (reader->isValid() && reader->sampleRate > 0 && reader->numChannels > 0)
        return reader.release();

    if (! deleteStreamIfOpeningFails)
        reader->input = nullptr;

    return nullptr;
}

juce::AudioFormatWriter* WavAudioFormat::createWriterFor (juce::OutputStream* out, double rate, unsigned int numberOfChannels, int bits,
                                                          const juce::StringPairArray& metadataValues, int qualityOptionIndex)
{
    return createWriterFor (out, rate, juce::AudioChannelSet::canonicalChannelSet ((int) numberOfChannels), bits, metadataValues, qualityOptionIndex);
}

juce::AudioFormatWriter* WavAudioFormat::createWriterFor (juce::OutputStream* out, double rate, const juce::AudioChannelSet& layout, int bits,
                                                          const juce::StringPairArray& metadataValues, int)
{
    if (out == nullptr || rate <= 0 || ! getPossibleBitDepths().contains (bits) || ! isChannelLayoutSupported (layout))
        return nullptr;

    return new WavAudioFormatWriter (out, rate, layout, (unsigned int) bits, metadataValues, nullptr);
}

bool WavAudioFormat::replaceMetadata (const juce::File& file, const juce::StringPairArray&, ChunkCollection* chunks)
{
    auto& log = VeskLogger::getInstance();

    if (! collectionAllowsRewrite (file, chunks, logPrefix))
        return false;

    auto source = file.createInputStream();

    if (source == nullptr || source->failedToOpen())
        return false;

    WavAudioFormatReader reader (source.release());

    if (! reader.isValid())
        return false;

    auto& walk = reader.getWalk();
    const int codeFmt = ChunkCollection::makeCode ("fmt ");
    const int codeData = ChunkCollection::makeCode ("data");

    if (! walk.complete || walk.countOf (codeFmt) != 1 || walk.countOf (codeData) != 1)
    {
        log.logWarning (logPrefix, file.getFullPathName()
                                       + " cannot be rewritten safely: " + (walk.complete ? juce::String ("repeated format or data chunk") : walk.problem));
        return false;
    }

    auto audioBytes = reader.getDataLength();
    const auto& format = reader.getFormatChunk();

    SafeFileReplacer replacer (file);
    bool ok = false;

    {
        auto out = replacer.createOutput();

        if (out == nullptr)
            return false;

        ok = WavAudioFormatWriter::writeHeader (*out, format, chunks, audioBytes, reader.isRF64());

        if (ok)
        {
            auto* in = reader.input;
            ok = in->setPosition (reader.getDataOffset()) && out->writeFromInputStream (*in, audioBytes) == audioBytes
                 && ((audioBytes & 1) == 0 || out->writeByte (0));
        }

        if (ok)
        {
            out->flush();
            ok = out->getStatus().wasOk();
        }
    }

    if (! ok)
    {
        log.logWarning (logPrefix, "writing the new version of " + file.getFullPathName() + " failed");
        return false;
    }

    // Read the new file back before it replaces the old one: the same audio
    // bytes at a complete, well-formed layout.
    {
        auto check = replacer.getTemporaryFile().createInputStream();

        if (check == nullptr)
            return false;

        WavAudioFormatReader written (check.release());

        if (! written.isValid() || ! written.getWalk().complete || written.getDataLength() != audioBytes || written.getFormatChunk() != format)
        {
            log.logError (logPrefix, "the new version of " + file.getFullPathName() + " did not read back; not replaced");
            return false;
        }
    }

    if (! replacer.commit())
    {
        log.logWarning (logPrefix, "could not replace " + file.getFullPathName());
        return false;
    }

    return true;
}
} // namespace orvanta
