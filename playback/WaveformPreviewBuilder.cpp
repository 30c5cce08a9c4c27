/*
 * Works through the sound list as a chain of asynchronous thumbnail loads. The constructor starts
 * the last sound; when its load completes, the change callback stores the serialised thumbnail,
 * removes that sound and starts the one now last, until the list is empty.
 */
#include "playback/WaveformPreviewBuilder.h"

#include "core/VeskLogger.h"

WaveformPreviewBuilder::WaveformPreviewBuilder (juce::Array<VeskSound, juce::CriticalSection> soundsToBuild, StoreField storeField)
    : store (std::move (storeField))
{
    sounds.addArray (soundsToBuild);
    formatManager.registerBasicFormats();
    thumbnail.addChangeListener (this);

    const juce::ScopedLock sl (sounds.getLock());
    loadSound (sounds.isEmpty() ? VeskSound() : sounds.getLast());
}

WaveformPreviewBuilder::~WaveformPreviewBuilder()
{
    thumbnail.removeChangeListener (this);
    thumbnail.clear();
}

void WaveformPreviewBuilder::loadSound (VeskSound sound)
{
    const auto path = sound.getPropertyAsString ("filePath");
    thumbnail.clear();
    // The thumbnail takes ownership of the source. An empty or relative path leaves it cleared,
    // with no load started.
    if (path.isNotEmpty() && juce::File::isAbsolutePath (path))
        thumbnail.setSource (new juce::FileInputSource (juce::File (path), false));
}

void WaveformPreviewBuilder::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // Change messages also arrive while a load is still under way; saving then would store a
    // partial waveform.
    if (source != &thumbnail || ! thumbnail.isFullyLoaded())
        return;

    VeskSound sound;
    {
        const juce::ScopedLock sl (sounds.getLock());
        // With an empty list the thumbnail belongs to the placeholder record
        // the builder started with: there is no sound to write it for.
        if (sounds.isEmpty())
            return;
        sound = sounds.getReference (sounds.size() - 1);
    }

    juce::MemoryOutputStream stream (256);
    thumbnail.saveTo (stream);
    const auto text = juce::Base64::toBase64 (stream.getData(), stream.getDataSize());

    sound.setProperty ("waveformPreview", text);
    sound.changed = true;
    VeskLogger::getInstance().logDebug ("WaveformPreviewBuilder::changeListenerCallback:", text, true);
    if (store)
        store (sound, "waveformPreview", text);

    // The list lock is taken again only now, so the store callback above runs without it.
    VeskSound next;
    bool more = false;
    {
        const juce::ScopedLock sl (sounds.getLock());
        sounds.removeLast();
        more = ! sounds.isEmpty();
        if (more)
            next = sounds.getLast();
    }
    if (more)
        loadSound (next);
}
