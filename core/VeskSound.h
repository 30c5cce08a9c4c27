#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <string>

// One sound of the library: a local audio file, a cloud catalogue entry or a
// cached cloud sound. The record is a thin wrapper around a value tree of
// type "SoundProperties" whose properties are the sound fields (SoundFields).
//
// Records travel by value between threads, so copy construction gives the
// new record its own deep copy of the tree; assignment instead makes both
// records share one tree (the sound loader relies on seeing later edits).
class VeskSound
{
public:
    VeskSound();
    VeskSound (const VeskSound& other);
    VeskSound& operator= (const VeskSound& other);
    ~VeskSound();

    static const juce::Identifier treeType; // "SoundProperties"

    juce::var getProperty (const juce::Identifier& field) const;
    void setProperty (const juce::Identifier& field, const juce::var& value);

    // "soundID" when not empty, else "veskUUID".
    juce::String getId() const;

    // Whether the sound lives in the cloud. A record whose only hint is a
    // collection list is repaired to point at the cloud cache.
    bool isCloud();

    // The stream to play: the preview URL of a cloud sound, else the file.
    juce::URL getAudioUrl();

    int getNumChannels() const;
    juce::StringArray getMultimonoFiles() const;

    // A field as text: lists joined with "," and absent fields empty.
    juce::String getPropertyAsString (const juce::Identifier& field) const;

    void updateSearchableFields();
    juce::String buildSearchText (bool forAutocomplete) const;

    // Writes the lower-cased twin of every text field that has one.
    void updateNormalizedFields();

    juce::ValueTree tree;
    bool changed = false;
    // Marks that travel with the record (in copies too) and are never stored.
    int flags = 0;
    static constexpr int fileMissingFlag = 8; // the file was not found where the record says
};

// The text form of a field of a bare sound tree (the results table's cells).
juce::String propertyToDisplayString (const juce::ValueTree& tree, const juce::Identifier& field);

// A file name split into words: extension cut, camel case and punctuation
// turned into spaces ("DoorSlam.wav " gives "Door Slam").
std::string splitFileNameWords (const std::string& text);
