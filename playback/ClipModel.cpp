/*
 * Holds a clip's edit state in a "Clip" value tree with a "Fades" child, next to the sound record
 * it was made from. The constructor fills the tree from the record and then binds the cached
 * values to it, so that member access and direct tree edits see the same data. Copying duplicates
 * the tree and binds the copy's cached values to the duplicate. Range and file queries combine
 * both sources, falling back on the record when the tree has no selection.
 */
#include "playback/ClipModel.h"

#include "playback/FadeSettings.h"

const juce::Identifier ClipModel::clipType ("Clip");
const juce::Identifier ClipModel::fadesType ("Fades");
const juce::Identifier ClipModel::clipReadyId ("clipReady");
const juce::Identifier ClipModel::clipNameId ("clipName");
const juce::Identifier ClipModel::clipIdId ("clipId");
const juce::Identifier ClipModel::viewStartId ("view_start");
const juce::Identifier ClipModel::viewEndId ("view_end");
const juce::Identifier ClipModel::selectionValidId ("selection_valid");
const juce::Identifier ClipModel::selectionStartId ("selection_start");
const juce::Identifier ClipModel::selectionEndId ("selection_end");
const juce::Identifier ClipModel::baseGainId ("base_gain");
const juce::Identifier ClipModel::baseTranspositionId ("base_transposition");
const juce::Identifier ClipModel::fadeInId ("fade_in");
const juce::Identifier ClipModel::fadeOutId ("fade_out");
const juce::Identifier ClipModel::reverseId ("reverse");
const juce::Identifier ClipModel::groupIdId ("groupId");
const juce::Identifier ClipModel::streamFromDiskId ("stream_from_disk");
const juce::Identifier ClipModel::muteId ("mute");
const juce::Identifier ClipModel::soloId ("solo");
const juce::Identifier ClipModel::weightId ("weight");
const juce::Identifier ClipModel::sumToMonoId ("sumToMono");
const juce::Identifier ClipModel::channelEnabledsId ("channelEnableds");

namespace
{
// These two are fields of the sound record, not properties of the clip tree.
const juce::Identifier filePathField ("filePath");
const juce::Identifier durationField ("durationSeconds");

// The display name of a path: the last path element up to its last dot.
// Both separators are accepted because records may come from either
// platform family.
juce::String clipNameFromPath (const juce::String& path)
{
    // For "D:\Sounds/door.slam.wav" the first cut leaves "door.slam.wav", the second finds no
    // backslash and changes nothing, and the last dot then gives "door.slam".
    auto name = path.fromLastOccurrenceOf ("/", false, false).fromLastOccurrenceOf ("\\", false, false);
    return name.containsChar ('.') ? name.upToLastOccurrenceOf (".", false, false) : name;
}

juce::var boolArray (const juce::Array<bool>& flags)
{
    juce::Array<juce::var> values;
    for (auto f : flags)
        values.add (f);
    return values;
}
} // namespace

juce::String ClipModel::newId() { return juce::Uuid().toString().toLowerCase().removeCharacters ("-"); }

// An empty clip has no clipReady property and no fades, so isReady is false. Its cached values are
// not bound to the tree.
ClipModel::ClipModel()
    : state (clipType)
{
}

ClipModel::ClipModel (const VeskSound& soundToUse)
    : state (clipType)
    , sound (soundToUse)
{
    fades = juce::ValueTree (fadesType);

    // Stays false until the last step of the constructor, so a true value marks a completely
    // filled tree.
    state.setProperty (clipReadyId, false, nullptr);

    const auto path = sound.getPropertyAsString (filePathField);
    const double duration = sound.getProperty (durationField);

    state.setProperty (clipNameId, clipNameFromPath (path), nullptr);
    state.setProperty (clipIdId, newId(), nullptr);
    state.setProperty (viewStartId, 0.0, nullptr);
    state.setProperty (viewEndId, duration, nullptr);
    // The flag is stored as a number, and hasSelection tests it for non-zero. A new clip starts
    // with the whole sound selected, from 0 to its duration.
    state.setProperty (selectionValidId, 1.0, nullptr);
    state.setProperty (selectionStartId, 0.0, nullptr);
    state.setProperty (selectionEndId, duration, nullptr);
    state.setProperty (baseGainId, 0.0, nullptr);
    state.setProperty (baseTranspositionId, 0.0, nullptr);
    state.setProperty (fadeInId, 0.001, nullptr);
    state.setProperty (fadeOutId, 0.001, nullptr);
    state.setProperty (reverseId, false, nullptr);
    state.setProperty (groupIdId, newId(), nullptr);
    state.setProperty (streamFromDiskId, false, nullptr);
    state.setProperty (muteId, false, nullptr);
    state.setProperty (soloId, false, nullptr);
    state.setProperty (weightId, 1.0, nullptr);
    state.setProperty (sumToMonoId, false, nullptr);

    juce::Array<bool> enableds;
    // One entry per channel of the record, in channel order, all switched on.
    for (int i = 0; i < sound.getNumChannels(); ++i)
        enableds.add (true);
    state.setProperty (channelEnabledsId, boolArray (enableds), nullptr);

    // The temporary builders can go at once, because a ValueTree is a handle to shared data that
    // the "Fades" node now keeps alive.
    fades.appendChild (FadeSettings (ids::fade::fadeIn).getState(), nullptr);
    fades.appendChild (FadeSettings (ids::fade::fadeOut).getState(), nullptr);
    state.appendChild (fades, nullptr);

    bindCachedValues();

    state.setProperty (clipReadyId, true, nullptr);
}

ClipModel::ClipModel (const ClipModel& other) { copyFrom (other); }

ClipModel& ClipModel::operator= (const ClipModel& other)
{
    // Self-assignment would swap the tree for a duplicate and cut off everyone who holds a handle
    // to the present one.
    if (this != &other)
        copyFrom (other);
    return *this;
}

ClipModel::~ClipModel() = default;

void ClipModel::copyFrom (const ClipModel& other)
{
    // Assigning other.state directly would make both clips edit one tree. The duplicate carries
    // over every property, so the copy has the same clipId and groupId as its source.
    state = other.state.createCopy();
    fades = state.getOrCreateChildWithName (fadesType, nullptr);
    sound = other.sound;
    // A fresh array so that the copy never shares the array object with
    // its source (var arrays are reference counted).
    setChannelEnableds (other.getChannelEnableds());
    // The cached values refer to a particular tree, so without this they would not follow the new
    // one.
    bindCachedValues();
    state.setProperty (clipReadyId, true, nullptr);
}

// No undo manager is passed, so writes through these members cannot be undone. A property missing
// from the tree reads as zero or false.
void ClipModel::bindCachedValues()
{
    selection_valid.referTo (state, selectionValidId, nullptr);
    selection_start.referTo (state, selectionStartId, nullptr);
    selection_end.referTo (state, selectionEndId, nullptr);
    view_start.referTo (state, viewStartId, nullptr);
    view_end.referTo (state, viewEndId, nullptr);
    reverse.referTo (state, reverseId, nullptr);
    mute.referTo (state, muteId, nullptr);
    solo.referTo (state, soloId, nullptr);
    weight.referTo (state, weightId, nullptr);
    sumToMono.referTo (state, sumToMonoId, nullptr);
}

bool ClipModel::isReady() const
{
    // copyFrom sets clipReady even when its source was an empty clip, so the flag alone proves
    // nothing and the sound record is checked too.
    return (bool) state.getProperty (clipReadyId, false) && state.isValid() && fades.isValid() && sound.tree.isValid() && sound.tree.getNumProperties() > 0;
}

juce::ValueTree ClipModel::getFadeOfType (int type)
{
    fades = state.getOrCreateChildWithName (fadesType, nullptr);

    // The first record of the wanted type wins. The hasProperty test matters because a missing
    // type would convert to 0 and could pass for a real one. The result is a live handle, so edits
    // to it change the clip; it is invalid when no record matches.
    for (auto child : fades)
        if (child.hasProperty (FadeSettings::fadeTypeId) && (int) child.getProperty (FadeSettings::fadeTypeId) == type)
            return child;

    return {};
}

juce::ValueTree ClipModel::getFadeIn() { return getFadeOfType (ids::fade::fadeIn); }

juce::ValueTree ClipModel::getFadeOut() { return getFadeOfType (ids::fade::fadeOut); }

double ClipModel::getDurationSeconds() const
{
    const auto v = sound.getProperty (durationField);
    return v.isVoid() ? 0.0 : (double) v;
}

bool ClipModel::hasSelection() const { return state.isValid() && (double) state.getProperty (selectionValidId, 0.0) != 0.0; }

double ClipModel::getRangeStart() const { return hasSelection() ? (double) state.getProperty (selectionStartId, 0.0) : 0.0; }

// With a duration of 12.5 and a selection from 2 to 5, the range is 2 to 5; with the flag at 0 it
// is 0 to 12.5. The stored limits are neither ordered nor clamped.
double ClipModel::getRangeEnd() const { return hasSelection() ? (double) state.getProperty (selectionEndId, 0.0) : getDurationSeconds(); }

juce::StringArray ClipModel::getFilePaths() const
{
    // A record without multi-mono files yields its single path, so the list has at least one
    // entry, though that may be an empty text.
    auto files = sound.getMultimonoFiles();
    if (files.isEmpty())
        files.add (sound.getPropertyAsString (filePathField));
    return files;
}

juce::Array<bool> ClipModel::getChannelEnableds() const
{
    juce::Array<bool> result;
    // A missing property, or one that is not an array, gives an empty list.
    if (auto* values = state.getProperty (channelEnabledsId).getArray())
        for (auto& v : *values)
            result.add ((bool) v);
    return result;
}

// The list is stored as given; its length is not checked against the record's channel count.
void ClipModel::setChannelEnableds (juce::Array<bool> enableds) { state.setProperty (channelEnabledsId, boolArray (enableds), nullptr); }
