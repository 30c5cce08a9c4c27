#pragma once

#include "core/VeskSound.h"

#include <juce_core/juce_core.h>

class VeskDatabase;

// Writes a sound's metadata into its audio file: a WAV file gets its
// "bext", "iXML" and (with a picture) "ID3 " chunks rewritten, an AIFF file
// its "iXML" chunk; every other chunk and every sample stay as they were.
// Files of any other format are not rewritten. A read-only file is refused
// and left untouched.
//
// Threads: the batch thread or the exporter's thread; no database client is
// used here. Clearing a sound's "dirty" field is done on the message thread.
class MetadataWriteBack
{
public:
    explicit MetadataWriteBack (VeskDatabase& owner);

    // True when the file was rewritten.
    bool doMetadataReplacement (const juce::File& audioFile, VeskSound* sound, const juce::File& imageFile);
    juce::StringPairArray buildBextMetadata (VeskSound& sound);
    void writeSoundToDiskIfDirty (VeskSound& sound);
    void embedImageInFile (VeskSound& sound, const juce::File& imageFile);

    static const juce::String originatorName; // "Orvanta"

private:
    VeskDatabase& database;
    std::shared_ptr<bool> lifetime = std::make_shared<bool> (true); // expires with this object

    JUCE_DECLARE_NON_COPYABLE (MetadataWriteBack)
};
