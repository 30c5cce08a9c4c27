/*
 * Edits an iXML text by parsing it into a tinyxml2 document, changing elements in place and
 * printing the whole tree again, which is how foreign elements survive. parse() fills the document
 * from the sound's fields and sets resultXml alone; updateTrackList() and updateChannelNames()
 * also copy the result to sourceXml, so later calls build on it. Each call parses a document of
 * its own, and the element pointers the helpers pass around are valid only as long as that
 * document.
 */
#include "library/iXMLCreator.h"

#include "core/SoundFields.h"
#include "core/VeskLogger.h"
#include "library/metadata/iXMLReader.h"

#include <tinyxml2.h>

#include <cmath>
#include <cstring>
#include <map>

namespace
{
using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;
using tinyxml2::XMLNode;

// The text of a field for an element. Numbers are written as decimal text:
// sample rates and bit depths are stored as integers.
juce::String elementText (const juce::var& value)
{
    // Text passes through unchanged, even when it holds a number.
    if (value.isString())
        return value.toString();

    if (value.isInt() || value.isInt64() || value.isBool())
        return juce::String ((juce::int64) value);

    if (value.isDouble())
    {
        const auto d = (double) value;
        // A whole double loses its fraction: 48000.0 becomes "48000". The bound stays below 2^53,
        // up to which a double holds whole numbers exactly, so the cast neither rounds nor
        // overflows.
        if (std::isfinite (d) && d == std::floor (d) && std::abs (d) < 9.0e15)
            return juce::String ((juce::int64) d);
        return juce::String (d);
    }

    // A void value, which is what a missing property gives, ends here as empty text.
    return {};
}

// The length is in bytes, which for non-ASCII text differs from the character count of the string.
// tinyxml2 reports an empty text as an error, so parse() tests for a blank one first.
bool parseInto (XMLDocument& doc, const juce::String& text) { return doc.Parse (text.toRawUTF8(), std::strlen (text.toRawUTF8())) == tinyxml2::XML_SUCCESS; }

// A chunk of nothing but white space (padding) holds no document to keep.
bool isBlank (const juce::String& text) { return text.trim().isEmpty(); }

juce::String printed (XMLDocument& doc)
{
    // Without a file the printer collects the text in its own memory; the string copies it before
    // the printer goes away.
    tinyxml2::XMLPrinter printer (nullptr, false);
    doc.Print (&printer);
    return juce::String::fromUTF8 (printer.CStr());
}

void logParseFailure (const char* prefix) { VeskLogger::getInstance().logDebug (prefix, "Failed to parse XML", true); }

juce::String textOf (const XMLElement* element)
{
    // A missing element, an empty one and one that starts with a child element all read as empty
    // text, so callers need no null checks of their own.
    if (element == nullptr || element->GetText() == nullptr)
        return {};

    return stringFromXmlText (element->GetText());
}

void setText (XMLElement* element, const juce::String& text)
{
    // SetText() changes the leading text node or inserts one, and leaves child elements alone.
    if (text.isNotEmpty())
    {
        element->SetText (text.toRawUTF8());
        return;
    }

    // Empty text removes the leading text node instead of storing an empty one; child elements
    // stay here too.
    if (auto* first = element->FirstChild(); first != nullptr && first->ToText() != nullptr)
        element->DeleteChild (first);
}

XMLElement* findOrAppend (XMLNode* parent, const char* name)
{
    // This match is case-sensitive, unlike the one in setChild(). An element that is found keeps
    // its place, attributes and children.
    if (auto* found = parent->FirstChildElement (name))
        return found;

    return parent->InsertEndChild (parent->GetDocument()->NewElement (name))->ToElement();
}

XMLElement* appendChild (XMLNode* parent, const char* name, const juce::String& text)
{
    // The document owns the new element. The parent may itself still be outside the tree, as the
    // new track list in parse() is while it is filled.
    auto* child = parent->InsertEndChild (parent->GetDocument()->NewElement (name))->ToElement();
    setText (child, text);
    return child;
}

// Replaces the first child of that name (ignoring case) by a new one at the
// end of the parent.
void setChild (XMLElement* parent, const char* name, const juce::String& text)
{
    for (auto* child = parent->FirstChildElement(); child != nullptr; child = child->NextSiblingElement())
    {
        if (juce::String (child->Name()).equalsIgnoreCase (name))
        {
            // The loop must end here, because stepping on would read the deleted child. Its
            // attributes and children go with it.
            parent->DeleteChild (child);
            break;
        }
    }

    appendChild (parent, name, text);
}

// The attributes of an attribute list, found by the text of their first NAME
// child, ignoring case; the first element of each name counts. Made with one
// walk over the list rather than one walk per attribute set.
class AttributeList
{
public:
    explicit AttributeList (XMLElement* list)
        : attrList (list)
    {
        // emplace() leaves an existing key alone, which makes the first of two equal names count.
        // An element without a NAME child is not entered and stays untouched.
        for (auto* child = list->FirstChildElement(); child != nullptr; child = child->NextSiblingElement())
            if (auto* nameElement = child->FirstChildElement ("NAME"))
                byName.emplace (textOf (nameElement).toUpperCase(), child);
    }

    // Gives the attribute of that name its type, name and value; a new ATTR
    // at the end of the list when there is none.
    void set (const char* name, const juce::String& value)
    {
        const auto key = juce::String (name).toUpperCase();
        auto found = byName.find (key);
        auto* attr = found != byName.end() ? found->second : nullptr;
        if (attr == nullptr)
        {
            attr = appendChild (attrList, "ATTR", {});
            // Entered at once, so a second set() of this name finds the new element instead of
            // adding another.
            byName.emplace (key, attr);
        }

        // Each call removes the old child and appends the new one, so the three end up in this
        // order behind whatever else the attribute holds. The attribute itself is not deleted,
        // which keeps the pointers in byName valid.
        setChild (attr, "TYPE", "string");
        setChild (attr, "NAME", name);
        setChild (attr, "VALUE", value);
    }

private:
    XMLElement* attrList;
    std::map<juce::String, XMLElement*> byName;
};

// Gives 0 for missing text and for text that does not start with a number; callers that must tell
// these from a real 0 test the text first.
int numberOf (const XMLElement* element) { return textOf (element).getIntValue(); }

// The document's root element, whatever the case of its name: writers spell
// it "BWFXML", "bwfxml" or otherwise, and a second root would make the
// chunk no XML document at all.
XMLElement* findRoot (XMLDocument& doc)
{
    // Looks at the top level only and steps over declarations and comments.
    for (auto* element = doc.FirstChildElement(); element != nullptr; element = element->NextSiblingElement())
        if (juce::String::fromUTF8 (element->Name()).equalsIgnoreCase ("BWFXML"))
            return element;

    return nullptr;
}
} // namespace

iXMLCreator::iXMLCreator (const VeskSound& soundToUse, const juce::String& existingXml)
    : sourceXml (existingXml)
{
    // The creator reads the caller's fields; it shares the sound's tree.
    sound = soundToUse;
    // Sets resultXml and leaves sourceXml as it was given, so updateTrackList() starts from the
    // original text.
    parse (sourceXml, {});
}

iXMLCreator::~iXMLCreator() = default;

void iXMLCreator::parse (const juce::String& xmlText, juce::Array<bool> channelSelection)
{
    XMLDocument doc;
    // A blank text skips the parser and goes on with an empty document.
    if (! isBlank (xmlText) && ! parseInto (doc, xmlText))
    {
        // A chunk we cannot read may still hold another program's data:
        // keep it as it is rather than replace it with a fresh document.
        logParseFailure ("iXMLCreator::parse:");
        resultXml = xmlText;
        return;
    }

    auto* root = findRoot (doc);

    // An empty document gets its root here.
    if (root == nullptr)
        root = doc.InsertEndChild (doc.NewElement ("BWFXML"))->ToElement();

    if (! channelSelection.isEmpty())
    {
        struct Track
        {
            juce::String name;
            int channelIndex = 0;
        };

        int keptCount = 0;
        for (auto keep : channelSelection)
            if (keep)
                ++keptCount;

        // Stays outside the tree until the old list has been read and deleted; otherwise the
        // search for "TRACK_LIST" could not tell the two apart by name.
        auto* newList = doc.NewElement ("TRACK_LIST");
        appendChild (newList, "TRACK_COUNT", juce::String (keptCount));

        // Keyed by channel position from 0, while INTERLEAVE_INDEX counts from 1.
        std::map<int, Track> oldTracks;
        bool hadOldList = false;
        if (auto* oldList = root->FirstChildElement ("TRACK_LIST"))
        {
            hadOldList = true;
            for (auto* track = oldList->FirstChildElement ("TRACK"); track != nullptr; track = track->NextSiblingElement ("TRACK"))
            {
                const auto* interleave = track->FirstChildElement ("INTERLEAVE_INDEX");
                if (textOf (interleave).isEmpty())
                    continue;

                const auto position = numberOf (interleave);
                // Text that is no number reads as 0 and is dropped here as well. The channel of a
                // skipped track gets default values below.
                if (position <= 0)
                    continue;

                const auto* nameElement = track->FirstChildElement ("NAME");
                const auto* channelElement = track->FirstChildElement ("CHANNEL_INDEX");
                Track entry;
                // A track at interleave 2 without name or channel index becomes name "2", channel
                // index 2.
                entry.name = textOf (nameElement).isNotEmpty() ? textOf (nameElement) : juce::String (position);
                entry.channelIndex = textOf (channelElement).isNotEmpty() ? numberOf (channelElement) : position;
                // Of two tracks with the same interleave index the later one wins.
                oldTracks[position - 1] = entry;
            }
            root->DeleteChild (oldList);
        }

        int kept = 0;
        for (int i = 0; i < channelSelection.size(); ++i)
        {
            if (! channelSelection[i])
                continue;

            ++kept;
            auto* track = appendChild (newList, "TRACK", {});
            // With the selection false, true, the track at interleave 2 keeps its name and channel
            // index and moves to interleave 1. A kept channel the old list does not describe gets
            // its own number, i + 1, for both.
            if (hadOldList)
            {
                const auto found = oldTracks.find (i);
                const bool known = found != oldTracks.end();
                appendChild (track, "NAME", known ? found->second.name : juce::String (i + 1));
                appendChild (track, "CHANNEL_INDEX", juce::String (known ? found->second.channelIndex : i + 1));
                appendChild (track, "INTERLEAVE_INDEX", juce::String (kept));
            }
            else
            {
                // The values are those of an unknown track above; only the order of the two index
                // elements differs.
                appendChild (track, "NAME", juce::String (i + 1));
                appendChild (track, "INTERLEAVE_INDEX", juce::String (kept));
                appendChild (track, "CHANNEL_INDEX", juce::String (i + 1));
            }
        }

        root->InsertEndChild (newList);
    }

    // The fields overwrite the document even when empty: a property the sound lacks clears the
    // text of its element.
    auto field = [this] (const juce::Identifier& id) { return elementText (sound.getProperty (id)); };

    setText (findOrAppend (root, "IXML_VERSION"), "1.61");
    setText (findOrAppend (root, "NOTE"), field (SoundFields::notes));

    // The container is reused, so its other children stay; the children set here are replaced and
    // move to its end.
    auto* speed = findOrAppend (root, "SPEED");
    setChild (speed, "BIT_DEPTH", field (SoundFields::bitDepth));
    setChild (speed, "DIGITIZER_SAMPLE_RATE", field (SoundFields::sampleRate));

    setChild (findOrAppend (root, "HISTORY"), "ORIGINAL_FILENAME", field (SoundFields::originalFilename));

    setText (findOrAppend (root, "TAKE"), field (SoundFields::take));
    setText (findOrAppend (root, "SCENE"), field (SoundFields::scene));
    setText (findOrAppend (root, "PROJECT"), field (SoundFields::project));

    auto* bext = findOrAppend (root, "BEXT");
    setChild (bext, "BWF_ORIGINATOR", field (SoundFields::bwavOriginator));
    setChild (bext, "BWF_ORIGINATOR_REFERENCE", field (SoundFields::bwavOriginatorRef));
    setChild (bext, "BWF_DESCRIPTION", field (SoundFields::bwavDescription));
    setChild (bext, "BWF_ORIGINATION_DATE", field (SoundFields::bwavOriginationDate));
    setChild (bext, "BWF_ORIGINATION_TIME", field (SoundFields::bwavOriginationTime));
    setChild (bext, "BWF_VERSION", "1.0");
    setChild (bext, "BWF_CODING_HISTORY", field (SoundFields::bwavCodingHistory));

    // Both containers must exist before the list is made, as its constructor walks the attributes
    // already there.
    AttributeList attrList (findOrAppend (findOrAppend (root, "STEINBERG"), "ATTR_LIST"));
    // Several names may share a field: the publisher and the album each fill two attributes.
    const std::pair<const char*, const juce::Identifier*> attributes[] = {
        { "MediaLibrary", &SoundFields::library },
        { "MediaCategoryPost", &SoundFields::category },
        { "MusicalCategory", &SoundFields::subcategory },
        { "MediaLibraryManufacturerName", &SoundFields::publisher },
        { "MediaCompany", &SoundFields::publisher },
        { "MediaArtist", &SoundFields::artist },
        { "OriginalFilename", &SoundFields::originalFilename },
        { "MediaAlbum", &SoundFields::album },
        { "AudioCDName", &SoundFields::album },
        { "MusicalInstrument", &SoundFields::keywords },
        { "MediaRecordingLocation", &SoundFields::location },
        { "MediaGenre", &SoundFields::genre },
        { "MusicalCharacter", &SoundFields::key },
        { "MediaRecordingMethod", &SoundFields::microphone },
        { "MediaComment", &SoundFields::userComments },
        { "MusicalTempo", &SoundFields::bpm },
        { "Url", &SoundFields::url },
        { "SoundID", &SoundFields::soundID },
        { "ReleaseDate", &SoundFields::releaseDate },
    };
    // Takes the value's own text rather than field(), so a whole double is not shortened to an
    // integer here. An empty value still writes its attribute, with an empty VALUE.
    for (const auto& [name, id] : attributes)
        attrList.set (name, sound.getProperty (*id).toString());

    resultXml = printed (doc);
}

void iXMLCreator::updateTrackList (const juce::Array<bool>& channelSelection)
{
    // xmlText refers to sourceXml during this call, so parse() must not change sourceXml itself.
    // After the assignment the tracks are renumbered: once channels 2 and 3 have been kept, index
    // 0 of the next selection means the former channel 2.
    parse (sourceXml, channelSelection);
    sourceXml = resultXml;
}

void iXMLCreator::updateChannelNames (const juce::String& names)
{
    if (sourceXml.isEmpty())
        return;

    juce::StringArray tokens;
    // A comma inside double quotes does not split. "A,,C" gives an empty second token, which
    // clears the name of the second track.
    tokens.addTokens (names, ",", "\"");
    tokens.trim();

    XMLDocument doc;
    if (! parseInto (doc, sourceXml))
    {
        logParseFailure ("iXMLCreator::updateChannelNames:");
        // Like the return below for a missing list, this leaves both texts as they were.
        return;
    }

    auto* root = findRoot (doc);
    auto* list = root != nullptr ? root->FirstChildElement ("TRACK_LIST") : nullptr;
    if (list == nullptr)
        return;

    auto* track = list->FirstChildElement ("TRACK");
    // Names go to tracks in document order, whatever their INTERLEAVE_INDEX. The shorter side ends
    // the loop: surplus names are ignored and surplus tracks keep theirs.
    for (int t = 0; t < tokens.size() && track != nullptr; ++t)
    {
        if (auto* nameElement = track->FirstChildElement ("NAME"))
        {
            setText (nameElement, tokens[t]);
        }
        else
        {
            auto* newName = doc.NewElement ("NAME");
            setText (newName, tokens[t]);
            track->InsertFirstChild (newName);
        }
        track = track->NextSiblingElement ("TRACK");
    }

    sourceXml = printed (doc);
    resultXml = sourceXml;
}

juce::String iXMLCreator::getChannelNamesString() const
{
    if (sourceXml.isEmpty())
        return {};

    XMLDocument doc;
    if (! parseInto (doc, sourceXml))
    {
        logParseFailure ("iXMLCreator::getChannelNamesString:");
        return {};
    }

    const auto* root = findRoot (doc);
    const auto* list = root != nullptr ? root->FirstChildElement ("TRACK_LIST") : nullptr;
    const auto* count = list != nullptr ? list->FirstChildElement ("TRACK_COUNT") : nullptr;
    // The count only decides whether there is an answer; the loop below goes through the tracks
    // themselves, however many the count claims.
    if (count == nullptr || textOf (count).isEmpty() || numberOf (count) < 1)
        return {};

    juce::StringArray names;
    for (const auto* track = list->FirstChildElement ("TRACK"); track != nullptr; track = track->NextSiblingElement ("TRACK"))
    {
        const auto* nameElement = track->FirstChildElement ("NAME");
        const auto* interleave = track->FirstChildElement ("INTERLEAVE_INDEX");
        // A track without a name shows its interleave number, and one without either an empty
        // entry, so later names keep their position: "Boom,2," stands for three tracks.
        if (nameElement != nullptr && nameElement->GetText() != nullptr)
            names.add (textOf (nameElement));
        else if (textOf (interleave).isNotEmpty())
            names.add (juce::String (numberOf (interleave)));
        else
            names.add ({});
    }

    return names.joinIntoString (",");
}
