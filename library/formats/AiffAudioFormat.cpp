/*
 * Offers AIFF and AIFC to JUCE: it checks that a stream or a set of writing parameters can be
 * handled, then leaves parsing to the reader and sample output to the writer. Replacing metadata
 * combines both: the reader maps the existing file, the writer's static header function lays out
 * the new front part, and base class helpers check the collection and swap the files. The
 * collection must match the file as it is now, because some chunks are copied from their recorded
 * positions.
 */
#include "library/formats/AiffAudioFormat.h"

#include "library/formats/AiffAudioFormatReader.h"
#include "library/formats/AiffAudioFormatWriter.h"

namespace formats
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

    // The constructor already parses the header, so the checks below can judge the file at once.
    // From here on the reader owns the stream.
    auto reader = std::make_unique<AiffAudioFormatReader> (sourceStream);

    if (reader->isValid() && reader->sampleRate > 0 && reader->numChannels > 0)
        return reader.release();

    // The reader would delete the stream along with itself, so it has to let go of it first when
    // the caller wants to keep it.
    if (! deleteStreamIfOpeningFails)
        reader->releaseSourceStream();

    return nullptr;
}

juce::AudioFormatWriter* AiffAudioFormat::createWriterFor (juce::OutputStream* out, double rate, unsigned int numberOfChannels, int bits,
                                                           const juce::StringPairArray& metadataValues, int)
{
    // On a refusal the stream still belongs to the caller; only a created writer takes it over.
    if (out == nullptr || rate <= 0 || numberOfChannels < 1 || numberOfChannels > 256 || ! getPossibleBitDepths().contains (bits))
        return nullptr;

    return new AiffAudioFormatWriter (out, rate, numberOfChannels, (unsigned int) bits, metadataValues, nullptr);
}

bool AiffAudioFormat::replaceMetadata (const juce::File& file, const juce::StringPairArray&, ChunkCollection* chunks)
{
    // Has to come first: it rejects a null collection, which is dereferenced further down.
    if (! collectionAllowsRewrite (file, chunks, logPrefix))
        return false;

    auto reader = openSource<AiffAudioFormatReader> (file, logPrefix);

    if (reader == nullptr)
        return false;

    auto& walk = reader->getWalk();
    const int codeComm = ChunkCollection::makeCode ("COMM");
    const int codeSsnd = ChunkCollection::makeCode ("SSND");

    if (! walk.complete || walk.countOf (codeComm) != 1 || walk.countOf (codeSsnd) > 1)
    {
        logRefusal (logPrefix, file, walk.complete ? juce::String ("repeated COMM or SSND chunk") : walk.problem);
        return false;
    }

    if (! sourceMatchesCollection (file, walk, *chunks, AiffAudioFormatWriter::ownCodes(), logPrefix))
        return false;

    const auto* sound = reader->getSoundChunk();
    // Without a sound chunk an empty one is written, whose body is just the 4-byte offset and the
    // 4-byte block size.
    auto soundLength = sound != nullptr ? sound->length : (juce::int64) 8;
    const auto common = reader->getCommonChunk();
    const char* formType = reader->isAifc() ? "AIFC" : "AIFF";

    auto writeNewVersion = [&] (juce::OutputStream& out)
    {
        auto* in = reader->input;
        bool ok = AiffAudioFormatWriter::writeHeader (out, formType, common, chunks, soundLength, in);

        // Writing the header may have moved the input to copy chunks, so it is set back to the
        // sound body here. A short copy counts as a failure.
        if (ok && sound != nullptr)
            ok = in->setPosition (sound->bodyOffset) && out.writeFromInputStream (*in, soundLength) == soundLength;
        else if (ok)
            ok = out.writeIntBigEndian (0) && out.writeIntBigEndian (0);

        // Chunks start at even positions: a body of 11 bytes gets one zero byte after it, which
        // the chunk's own length does not count.
        return ok && ((soundLength & 1) == 0 || out.writeByte (0));
    };

    // Compares the structure, the "COMM" bytes and the sound length, not the samples. The local
    // reader takes over the stream and closes it on return.
    auto readsBack = [&] (juce::InputStream* in)
    {
        AiffAudioFormatReader written (in);
        const auto* writtenSound = written.getSoundChunk();
        return written.isValid() && written.getWalk().complete && written.getCommonChunk() == common && writtenSound != nullptr
               && writtenSound->length == soundLength;
    };

    return rewriteThroughTemporary (file, logPrefix, writeNewVersion, readsBack);
}
} // namespace formats
