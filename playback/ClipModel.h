#pragma once

#include "core/VeskSound.h"

#include <juce_data_structures/juce_data_structures.h>

// The edit state of the sound loaded for audition: selection, view, gain,
// transposition, direction, channel choice and the two fade records. The
// tree is edited directly by the components that follow the clip; the
// record the clip was made from is kept beside it because paths, duration
// and channel count are read from there.
class ClipModel
{
public:
    ClipModel();
    explicit ClipModel (const VeskSound& soundToUse);
    ClipModel (const ClipModel& other);
    ClipModel& operator= (const ClipModel& other);
    ~ClipModel();

    bool isReady() const;

    juce::ValueTree getFadeIn();
    juce::ValueTree getFadeOut();

    double getDurationSeconds() const;
    bool hasSelection() const;
    double getRangeStart() const;
    double getRangeEnd() const;

    juce::StringArray getFilePaths() const;

    juce::Array<bool> getChannelEnableds() const;
    void setChannelEnableds (juce::Array<bool> enableds);

    // Tree types and property names.
    static const juce::Identifier clipType; // "Clip"
    static const juce::Identifier fadesType; // "Fades"
    static const juce::Identifier clipReadyId;
    static const juce::Identifier clipNameId;
    static const juce::Identifier clipIdId;
    static const juce::Identifier viewStartId;
    static const juce::Identifier viewEndId;
    static const juce::Identifier selectionValidId;
    static const juce::Identifier selectionStartId;
    static const juce::Identifier selectionEndId;
    static const juce::Identifier baseGainId;
    static const juce::Identifier baseTranspositionId;
    static const juce::Identifier fadeInId;
    static const juce::Identifier fadeOutId;
    static const juce::Identifier reverseId;
    static const juce::Identifier groupIdId;
    static const juce::Identifier streamFromDiskId;
    static const juce::Identifier muteId;
    static const juce::Identifier soloId;
    static const juce::Identifier weightId;
    static const juce::Identifier sumToMonoId;
    static const juce::Identifier channelEnabledsId;

    juce::ValueTree state;
    juce::ValueTree fades;
    VeskSound sound;

    juce::CachedValue<double> selection_valid, selection_start, selection_end, view_start, view_end;
    juce::CachedValue<bool> reverse, mute, solo;
    juce::CachedValue<float> weight;
    juce::CachedValue<bool> sumToMono;

private:
    void copyFrom (const ClipModel& other);
    void bindCachedValues();
    juce::ValueTree getFadeOfType (int type);

    static juce::String newId();
};
