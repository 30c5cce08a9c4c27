/*
 * Fills a format manager, which takes ownership of each object and tries the formats in the order
 * registered here; FLAC and Ogg Vorbis join only when their JUCE switches are on.
 */
#include "library/formats/ChunkFormatRegistry.h"

#include "library/formats/AiffAudioFormat.h"
#include "library/formats/Mp3AudioFormat.h"
#include "library/formats/WavAudioFormat.h"

namespace formats
{
void ChunkFormatRegistry::registerFormats (juce::AudioFormatManager& manager)
{
    manager.registerFormat (new WavAudioFormat(), true);
    manager.registerFormat (new AiffAudioFormat(), false);
#if JUCE_USE_FLAC
    manager.registerFormat (new juce::FlacAudioFormat(), false);
#endif
#if JUCE_USE_OGGVORBIS
    manager.registerFormat (new juce::OggVorbisAudioFormat(), false);
#endif
    manager.registerFormat (new Mp3AudioFormat(), false);
}
} // namespace formats
