/*
 * Rebuilds the metadata chunks of an audio file from a sound's fields and has the writer of the
 * file's own format put them in place. doMetadataReplacement is the common path: it opens the file
 * with a chunk reader, exchanges chunks in the reader's collection, takes that collection over,
 * closes the reader and then rewrites the file. writeSoundToDiskIfDirty enters it without a
 * picture and clears the dirty field after a success; embedImageInFile enters it with a picture
 * and leaves that field alone.
 */
#include "database/store/MetadataWriteBack.h"

#include "core/SoundFields.h"
#include "core/VeskLogger.h"
#include "database/store/VeskDatabase.h"
#include "library/BroadcastWaveFields.h"
#include "library/formats/AiffAudioFormat.h"
#include "library/formats/ChunkAudioFormatReader.h"
#include "library/formats/ChunkFormatRegistry.h"
#include "library/formats/MetadataChunkBuilders.h"
#include "library/formats/WavAudioFormat.h"
#include "library/iXMLCreator.h"
#include "library/metadata/Id3Metadata.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <filesystem>

const juce::String MetadataWriteBack::originatorName { "Orvanta" };

namespace
{
// Whether the file carries no write permission for anyone; the permission
// bits are read rather than asked for access, which a privileged user always has.
bool isReadOnlyFile (const juce::File& file)
{
    std::error_code error;
    const auto permissions = std::filesystem::status (file.getFullPathName().toStdString(), error).permissions();
    // A status that cannot be read does not count as read-only; opening or rewriting the file then
    // decides.
    if (error)
        return false;
    using P = std::filesystem::perms;
    // Mode 0444 has none of the three write bits and is read-only; 0464 has the group's bit and is
    // not, whether or not this process belongs to the group.
    return (permissions & (P::owner_write | P::group_write | P::others_write)) == P::none;
}

enum class WriteFormat
{
    none,
    wav,
    aiff
};

// WAV is written as WAV and AIFF as AIFF; nothing else is rewritten.
WriteFormat writeFormatFor (const juce::String& readerFormatName)
{
    // Only the start of the name is compared, so "WAV file" counts as WAV.
    if (readerFormatName.startsWith ("WAV"))
        return WriteFormat::wav;
    if (readerFormatName.startsWith ("AIFF"))
        return WriteFormat::aiff;
    return WriteFormat::none;
}
} // namespace

MetadataWriteBack::MetadataWriteBack (VeskDatabase& owner)
    : database (owner)
{
}

juce::StringPairArray MetadataWriteBack::buildBextMetadata (VeskSound& sound)
{
    prepareBroadcastWaveFields (sound);
    const auto description = sound.getProperty (SoundFields::description).toString();
    const auto codingHistory = sound.getProperty (SoundFields::bwavCodingHistory).toString();
    iXMLCreator creator (VeskSound (sound), sound.getProperty (SoundFields::iXML).toString());

    // The UUID and the time are new on every call, so two writes of an unchanged sound still
    // differ. The time reference is 0 here, and doMetadataReplacement sets the file's own value
    // over it.
    auto values =
        juce::WavAudioFormat::createBWAVMetadata (description, originatorName, juce::Uuid().toString(), juce::Time::getCurrentTime(), 0, codingHistory);
    values.set ("iXML", creator.resultXml);
    return values;
}

bool MetadataWriteBack::doMetadataReplacement (const juce::File& audioFile, VeskSound* sound, const juce::File& imageFile)
{
    const auto path = audioFile.getFullPathName();
    if (path.isNotEmpty() && audioFile.existsAsFile() && isReadOnlyFile (audioFile))
    {
        VeskLogger::getInstance().logDebug ("VeskDatabase::doMetadataReplacement -- read-only file:", path, true);
        return false;
    }

    juce::AudioFormatManager manager;
    formats::ChunkFormatRegistry::registerFormats (manager);
    std::unique_ptr<juce::AudioFormatReader> reader (manager.createReaderFor (audioFile));
    if (reader == nullptr || sound == nullptr)
        return false;

    const auto format = writeFormatFor (reader->getFormatName());
    auto* chunkReader = formats::ChunkAudioFormatReader::asChunkReader (reader.get());
    if (format == WriteFormat::none || chunkReader == nullptr)
        return false;

    prepareBroadcastWaveFields (*sound);
    chunkReader->rescanChunks (false);
    auto& chunks = chunkReader->metadataChunks;

    auto values = buildBextMetadata (*sound);
    // Keeps the position on the timeline that the file already carried; without this line the 0
    // from buildBextMetadata would replace it.
    values.set ("bwav time reference", reader->metadataValues.getValue ("bwav time reference", {}));

    using formats::ChunkCollection;
    if (format == WriteFormat::wav)
    {
        // An empty File does not exist as a file, so a caller without a picture leaves an "ID3 "
        // chunk as it was.
        if (imageFile.existsAsFile())
            chunks.getOrCreate (ChunkCollection::makeCode ("ID3 "))->data = formats::createId3Chunk (imageFile.getFullPathName(), path);
        chunks.getOrCreate (ChunkCollection::makeCode ("bext"))->data = formats::createBWAVChunk (values);
    }
    chunks.getOrCreate (ChunkCollection::makeCode ("iXML"))->data = formats::createIXMLChunk (values);

    // The reader holds the file open; the rewrite replaces it.
    auto collection = std::move (chunks);
    // The name chunks refers into the reader and dangles from here on; only collection may be
    // used.
    reader.reset();

    const juce::StringPairArray noValues (false);
    if (format == WriteFormat::aiff)
        return formats::AiffAudioFormat().replaceMetadata (audioFile, noValues, &collection);
    return formats::WavAudioFormat().replaceMetadata (audioFile, noValues, &collection);
}

void MetadataWriteBack::writeSoundToDiskIfDirty (VeskSound& sound)
{
    auto& log = VeskLogger::getInstance();
    const auto path = sound.getProperty (SoundFields::filePath).toString();
    log.logDebug ("VeskDatabase::writeSoundToDiskIfDirty", path, true);

    if (path.isEmpty() || ! juce::File::isAbsolutePath (path) || ! juce::File (path).exists())
    {
        log.logDebug ("VeskDatabase::writeSoundToDiskIfDirty -- file does not exist:", path, true);
        return;
    }

    // The dirty field is cleared only after a rewrite that succeeded, so a sound whose file was
    // refused keeps its mark.
    if (! doMetadataReplacement (juce::File (path), &sound, {}))
        return;

    sound.setProperty (SoundFields::dirty, 0);
    const auto dirtyColumn = SoundStore::columnIdOf (SoundFields::dirty);
    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        database.updateSoundMetadata (sound, dirtyColumn, "0", true);
        return;
    }

    // The weak pointer expires with this object, so a posted call that arrives later does nothing
    // and leaves db alone. The sound goes along in shared storage because the caller's reference
    // may have ended by then.
    std::weak_ptr<bool> alive = lifetime;
    auto copy = std::make_shared<VeskSound> (sound);
    auto* db = &database;
    juce::MessageManager::callAsync (
        [alive, copy, db, dirtyColumn]
        {
        if (alive.lock() != nullptr)
            db->updateSoundMetadata (*copy, dirtyColumn, "0", true);
    });
}

void MetadataWriteBack::embedImageInFile (VeskSound& sound, const juce::File& imageFile)
{
    const auto path = sound.getProperty (SoundFields::filePath).toString();
    if (juce::File::isAbsolutePath (path))
        doMetadataReplacement (juce::File (path), &sound, imageFile);
}
