#include "library/formats/AiffAudioFormat.h"

#include "core/VeskLogger.h"
#include "library/formats/AiffAudioFormatReader.h"
#include "library/formats/AiffAudioFormatWriter.h"
#include "library/formats/SafeFileReplacer.h"

namespace orvanta
{
namespace
{
const juce::String logPrefix ("AiffAudioFormat::replaceMetadata:");
}

AiffAudioFormat::AiffAudioFormat()
    : ChunkAudioFormat ("AIFF file", juce::StringArray (".aiff", ".aif", ".aifc"))
{
}

AiffAudioFormat::~AiffAudioFormat() = default;

juce::Array<int> AiffAudioFormat::getPossibleSampleRates() { return { 22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000, 352800, 384000 }; }

juce::Array<int> AiffAudioFormat::getPossibleBitDepths() { return { 8, 16, 24, 32 }; }

// AIFF has no speaker positions: any channel count is written as such.
bool AiffAudioFormat::isChannelLayoutSupported (const juce::AudioChannelSet& channelSet) { return channelSet.size() >= 1 && channelSet.size() <= 256; }

juce::AudioFormatReader* AiffAudioFormat::createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails)
{
    if (sourceStream == nullptr)
        return nullptr;

    auto reader = std::make_unique<AiffAudioFormatReader> (sourceStream);

    if (reader->isValid() && reader->sampleRate > 0 && reader->numChannels > 0)
        return reader.release();

    if (! deleteStreamIfOpeningFails)
        reader->input = nullptr;

    return nullptr;
}

juce::AudioFormatWriter* AiffAudioFormat::createWriterFor (juce::OutputStream* out, double rate, unsigned int numberOfChannels, int bits,
                                                           const juce::StringPairArray& metadataValues, int)
{
    if (out == nullptr || rate <= 0 || numberOfChannels < 1 || numberOfChannels > 256 || ! getPossibleBitDepths().contains (bits))
        return nullptr;

    return new AiffAudioFormatWriter (out, rate, numberOfChannels, (unsigned int) bits, metadataValues, nullptr);
}

bool AiffAudioFormat::replaceMetadata (const juce::File& file, const juce::StringPairArray&, ChunkCollection* chunks)
{
    auto& log = VeskLogger::getInstance();

    if (! collectionAllowsRewrite (file, chunks, logPrefix))
        return false;

    auto source = file.createInputStream();

    if (source == nullptr || source->failedToOpen())
        return false;

    AiffAudioFormatReader reader (source.release());

    if (! reader.isValid())
        return false;

    auto& walk = reader.getWalk();
    const int codeComm = ChunkCollection::makeCode ("COMM");
    const int codeSsnd = ChunkCollection::makeCode ("SSND");
    auto soundCount = walk.countOf (codeSsnd);

    if (! walk.complete || walk.countOf (codeComm) != 1 || soundCount > 1)
    {
        log.logWarning (logPrefix, file.getFullPathName()
                                       + " cannot be rewritten safely: " + (walk.complete ? juce::String ("repeated COMM or SSND chunk") : walk.problem));
        return false;
    }

    const auto* sound = reader.getSoundChunk();
    auto soundLength = sound != nullptr ? sound->length : (juce::int64) 8;
    const auto& common = reader.getCommonChunk();
    const char* formType = reader.isAifc() ? "AIFC" : "AIFF";

    SafeFileReplacer replacer (file);
    bool ok = false;

    {
        auto out = replacer.createOutput();

        if (out == nullptr)
            return false;

        ok = AiffAudioFormatWriter::writeHeader (*out, formType, common, chunks, soundLength);

        if (ok && sound != nullptr)
        {
            auto* in = reader.input;
            ok = in->setPosition (sound->bodyOffset) && out->writeFromInputStream (*in, soundLength) == soundLength;
        }
        else if (ok)
        {
            ok = out->writeIntBigEndian (0) && out->writeIntBigEndian (0);
        }

        ok = ok && ((soundLength & 1) == 0 || out->writeByte (0));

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

    {
        auto check = replacer.getTemporaryFile().createInputStream();

        if (check == nullptr)
            return false;

        AiffAudioFormatReader written (check.release());
        const auto* writtenSound = written.getSoundChunk();

        if (! written.isValid() || ! written.getWalk().complete || written.getCommonChunk() != common || writtenSound == nullptr
            || writtenSound->length != soundLength)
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
