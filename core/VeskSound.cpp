/*
 * Holds the fields of a sound in a value tree and derives from them its id, its cloud or local
 * status, the URL to play, its channel count and its display text. Two steps write derived fields
 * back into the same tree: one builds the search texts, the other the lower-cased twins. Both work
 * from the current field values, so they have to run again after a source field changes. Deciding
 * whether a sound is cloud based can itself write to the record, and asking for its URL goes
 * through that decision.
 */
#include "core/VeskSound.h"

#include "core/LowerCaseByCodePoint.h"
#include "core/MakeValidUtf8.h"
#include "core/SoundFieldInfo.h"
#include "core/SoundFields.h"

#include <regex>
#include <utility>
#include <vector>

const juce::Identifier VeskSound::treeType { "SoundProperties" };

namespace
{
// An array becomes its items' texts in order, so the two items "a" and "b" give "a,b". Commas
// inside an item are not escaped, so the text cannot be reliably split back into the list.
juce::String textOf (const juce::var& value)
{
    if (! value.isArray())
        return value.toString();

    juce::StringArray items;
    for (const auto& item : *value.getArray())
        items.add (item.toString());
    return items.joinIntoString (",");
}

// The fields that have a lower-cased twin, paired with the twin. Derived from
// the schema once; the schema itself never changes.
const std::vector<std::pair<juce::Identifier, juce::Identifier>>& normalizedPairs()
{
    static const auto pairs = []
    {
        std::vector<std::pair<juce::Identifier, juce::Identifier>> result;
        for (const auto& row : getSoundFieldSchema())
        {
            // A column that maps to itself has no twin. A twin column for which the schema lookup
            // finds no field is left out as well, so each pair names two real fields.
            const auto twinColumn = getNormalizedColumnId (row.columnId);
            if (twinColumn == row.columnId)
                continue;
            if (const auto twin = findFieldForColumn (twinColumn))
                result.emplace_back (row.field, *twin);
        }
        return result;
    }();
    return pairs;
}
} // namespace

VeskSound::VeskSound()
    : tree (treeType)
{
}

VeskSound::VeskSound (const VeskSound& other)
    : tree (other.tree.createCopy())
    , changed (other.changed)
    , flags (other.flags)
{
}

// The tree is shared after this, but changed and flags are plain copies: a later setProperty on
// one record shows in both trees while only that record's changed is set.
VeskSound& VeskSound::operator= (const VeskSound& other)
{
    tree = other.tree;
    changed = other.changed;
    flags = other.flags;
    return *this;
}

VeskSound::~VeskSound() = default;

juce::var VeskSound::getProperty (const juce::Identifier& field) const { return tree.getProperty (field); }

// No undo manager is passed, so edits cannot be undone. The record counts as changed even when the
// new value equals the old one.
void VeskSound::setProperty (const juce::Identifier& field, const juce::var& value)
{
    if (tree.isValid())
        tree.setProperty (field, value, nullptr);

    changed = true;
}

juce::String VeskSound::getId() const
{
    const auto soundId = getProperty (SoundFields::soundID).toString();
    if (soundId.isNotEmpty())
        return soundId;

    return getProperty (SoundFields::veskUUID).toString();
}

bool VeskSound::isCloud()
{
    if (! tree.isValid())
        return false;

    const auto filePath = getProperty (SoundFields::filePath).toString();
    if (filePath == "Cloud" || filePath == "CloudCache")
        return true;

    const auto previewUrl = getProperty (SoundFields::previewUrl).toString();
    if (previewUrl.isNotEmpty())
        return true;

    const auto downloadUrl = getProperty (SoundFields::downloadUrl).toString();
    if (downloadUrl.startsWith ("http"))
        return true;

    // Reached only without a cloud path, a preview URL or an http download URL. The empty checks
    // keep out a record with a local path or some other download text. After the repair the first
    // path test answers on later calls, and setProperty has marked the record as changed.
    const auto userLib = getProperty (SoundFields::userLib);
    if (userLib.isArray() && userLib.size() > 0 && previewUrl.isEmpty() && downloadUrl.isEmpty() && filePath.isEmpty())
    {
        // A cloud sound that lost its location: it can only be played from
        // the download cache.
        setProperty (SoundFields::filePath, "CloudCache");
        return true;
    }

    return false;
}

juce::URL VeskSound::getAudioUrl()
{
    // For a cloud sound only the preview URL is used, so the result is empty when that field is.
    // The call may also repair filePath, which is why this method is not const.
    if (isCloud())
        return juce::URL (getProperty (SoundFields::previewUrl).toString());

    const auto path = getProperty (SoundFields::filePath).toString();
    // A relative or empty path gives an empty URL, because juce::File expects an absolute path.
    if (! juce::File::isAbsolutePath (path))
        return {};

    return juce::URL (juce::File (path));
}

juce::StringArray VeskSound::getMultimonoFiles() const
{
    juce::StringArray files;
    const auto value = getProperty (SoundFields::multimonoFiles);
    if (const auto* items = value.getArray())
        for (const auto& item : *items)
            files.add (item.toString());
    return files;
}

int VeskSound::getNumChannels() const
{
    // The list of mono files wins over the stored number: six files give 6 whatever channelNumber
    // says. Otherwise the number is read through its text, so 2 and "2" both give 2, and a missing
    // field gives 0.
    const auto files = getMultimonoFiles();
    if (! files.isEmpty())
        return files.size();

    return getProperty (SoundFields::channelNumber).toString().getIntValue();
}

juce::String VeskSound::getPropertyAsString (const juce::Identifier& field) const { return propertyToDisplayString (tree, field); }

juce::String propertyToDisplayString (const juce::ValueTree& tree, const juce::Identifier& field)
{
    if (! tree.isValid() || ! tree.hasProperty (field))
        return {};

    return textOf (tree.getProperty (field));
}

void VeskSound::updateSearchableFields()
{
    if (! tree.isValid())
        return;

    // These writes go straight to the tree, so changed keeps its value, unlike after
    // updateNormalizedFields.
    tree.setProperty (SoundFields::searchable, buildSearchText (false), nullptr);
    tree.setProperty (SoundFields::searchableForAutocomplete, buildSearchText (true), nullptr);
}

juce::String VeskSound::buildSearchText (bool forAutocomplete) const
{
    if (! tree.isValid())
        return {};

    juce::String result;
    for (const auto& field : getSearchableSourceFields())
    {
        auto v = getProperty (field).toString() + " ";

        if (field == SoundFields::filename)
        {
            // For "DoorSlam.wav" the autocomplete text gets only "Door Slam", while the full text
            // gets the original name followed by the words, so both spellings can be found. The
            // split works on UTF-8 bytes, hence fromUTF8 on the way back.
            const auto words = juce::String::fromUTF8 (splitFileNameWords (v.toStdString()).c_str());
            v = forAutocomplete ? words : v + " " + words;
        }

        result << v << " ";
    }

    return makeValidUtf8 (result, false);
}

std::string splitFileNameWords (const std::string& text)
{
    std::string name = text;
    // Only the last dot starts the extension: "a.b.wav" becomes "a.b", and the remaining dot then
    // turns into a space. A name without a dot is kept whole.
    const auto dot = name.rfind ('.');
    if (dot != std::string::npos)
        name.erase (dot);

    // A space between the last two capitals of a capital run that is
    // followed by a lower-case letter, between a lower-case letter and a
    // capital, and in place of the usual word-joining punctuation.
    static const std::regex wordBreaks ("([A-Z])([A-Z])([a-z])|([a-z])([A-Z])|([_!@#$%^&*-.])", std::regex::ECMAScript);
    // Groups of alternatives that did not match are empty, so one format serves all three. In
    // "DOORSlam" the match "RSl" gives "R Sl", hence "DOOR Slam"; in "DoorSlam" the match "rS"
    // gives "r S". Punctuation is group 6, which the format omits, so only the space remains.
    return std::regex_replace (name, wordBreaks, "$1$4 $2$3$5");
}

void VeskSound::updateNormalizedFields()
{
    if (tree.isValid())
    {
        for (const auto& [field, twin] : normalizedPairs())
        {
            const auto value = tree.getProperty (field);
            // A value that is not a string is skipped, and a twin written earlier then stays as it
            // was.
            if (value.isString())
                tree.setProperty (twin, lowerCaseByCodePoint (value.toString()), nullptr);
        }
    }

    changed = true;
}
