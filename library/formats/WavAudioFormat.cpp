/*
 * Offers WAV reading and writing to JUCE and rewrites a file's metadata chunks around unchanged
 * audio. The create methods check their arguments and hand the stream to a WavAudioFormatReader or
 * WavAudioFormatWriter. replaceMetadata() first goes through its refusals, then gives two
 * callbacks to rewriteThroughTemporary(): one writes the new version from the open source reader,
 * the other parses the result and compares it with the source.
 */
#include "library/formats/WavAudioFormat.h"

#include "library/formats/MetadataChunkBuilders.h"
#include "library/formats/WavAudioFormatReader.h"
#include "library/formats/WavAudioFormatWriter.h"
#include "library/formats/WaveChannelMask.h"

namespace formats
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
    // The reader's parseFormat() has the same limit of 256 channels.
    if (channelSet.size() < 1 || channelSet.size() > 256)
        return false;

    if (channelSet.isDiscreteLayout() || channelSet == juce::AudioChannelSet::mono() || channelSet == juce::AudioChannelSet::stereo())
        return true;

    // Any other layout needs speaker positions that a channel mask can express; a mask of 0 means
    // that there are none.
    return WaveChannelMask::fromChannelSet (channelSet) != 0;
}

juce::AudioFormatReader* WavAudioFormat::createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails)
{
    if (sourceStream == nullptr)
        return nullptr;

    auto reader = std::make_unique<WavAudioFormatReader> (sourceStream);

    if (reader->isValid() && reader->sampleRate > 0 && reader->numChannels > 0)
        return reader.release();

    // The reader owns the stream and would delete it on leaving this method, so the stream is
    // detached first when the caller wants to keep it.
    if (! deleteStreamIfOpeningFails)
        reader->releaseSourceStream();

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
    // Refused before a writer exists, so the stream is untouched and still the caller's.
    if (out == nullptr || rate <= 0 || ! getPossibleBitDepths().contains (bits) || ! isChannelLayoutSupported (layout))
        return nullptr;

    return new WavAudioFormatWriter (out, rate, layout, (unsigned int) bits, metadataValues, nullptr);
}

namespace
{
// The collection as a rewrite writes it: the first "bext" entry keeps the
// fields of the file's own "bext" that the entry leaves unset. The caller's
// entries are not changed.
ChunkCollection withSourceBextFields (const ChunkCollection& chunks, WavAudioFormatReader& source)
{
    // The copy shares its entries with the caller's collection. That is why a merged entry below
    // is a new MetadataChunk put in place of the old one, not a change made through the pointer.
    ChunkCollection result (chunks);
    const int codeBext = ChunkCollection::makeCode ("bext");
    const auto* sourceChunk = source.getWalk().findFirst (codeBext);

    for (auto& entry : result.chunks)
    {
        if (entry == nullptr || entry->id != codeBext)
            continue;

        // 602 bytes are the part of a "bext" body before its coding history. If the source has no
        // such chunk, a shorter one or one that cannot be read, the entry stays as the caller gave
        // it.
        juce::MemoryBlock sourceFixedPart (602, true);

        if (sourceChunk != nullptr && entry->bodyHeld && sourceChunk->available >= 602 && source.input->setPosition (sourceChunk->bodyOffset)
            && source.input->read (sourceFixedPart.getData(), 602) == 602)
        {
            auto merged = std::make_shared<MetadataChunk> (*entry);
            merged->data = keepSourceBextFields (entry->data, sourceFixedPart);
            entry = merged;
        }

        // Only the first "bext" entry is merged; later ones are written as they are.
        break;
    }

    return result;
}
} // namespace

bool WavAudioFormat::replaceMetadata (const juce::File& file, const juce::StringPairArray&, ChunkCollection* chunks)
{
    // This has to come first: *chunks is dereferenced further down.
    if (! collectionAllowsRewrite (file, chunks, logPrefix))
        return false;

    auto reader = openSource<WavAudioFormatReader> (file, logPrefix);

    if (reader == nullptr)
        return false;

    auto& walk = reader->getWalk();
    const int codeFmt = ChunkCollection::makeCode ("fmt ");
    const int codeData = ChunkCollection::makeCode ("data");

    // With two format or data chunks it would be unclear which one the single copy below stands
    // for, and an incomplete walk could lose chunks.
    if (! walk.complete || walk.countOf (codeFmt) != 1 || walk.countOf (codeData) != 1)
    {
        logRefusal (logPrefix, file, walk.complete ? juce::String ("repeated format or data chunk") : walk.problem);
        return false;
    }

    if (! sourceMatchesCollection (file, walk, *chunks, WavAudioFormatWriter::ownCodes(), logPrefix))
        return false;

    auto audioBytes = reader->getDataLength();
    const auto format = reader->getFormatChunk();
    const auto toWrite = withSourceBextFields (*chunks, *reader);

    auto writeNewVersion = [&] (juce::OutputStream& out)
    {
        auto* in = reader->input;
        // The merge above and writeHeader() may have moved the input, so it is set to the audio
        // explicitly. Chunks are padded to even lengths: 7 audio bytes are followed by one zero
        // byte, 8 by none.
        return WavAudioFormatWriter::writeHeader (out, format, &toWrite, audioBytes, reader->isRF64(), in) && in->setPosition (reader->getDataOffset())
               && out.writeFromInputStream (*in, audioBytes) == audioBytes && ((audioBytes & 1) == 0 || out.writeByte (0));
    };

    // The same audio bytes at a complete, well-formed layout.
    auto readsBack = [&] (juce::InputStream* in)
    {
        // The reader takes ownership of the stream and parses it in its constructor.
        WavAudioFormatReader written (in);
        return written.isValid() && written.getWalk().complete && written.getDataLength() == audioBytes && written.getFormatChunk() == format;
    };

    return rewriteThroughTemporary (file, logPrefix, writeNewVersion, readsBack);
}
} // namespace formats
