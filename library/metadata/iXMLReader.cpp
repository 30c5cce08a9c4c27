#include "library/metadata/iXMLReader.h"

#include "core/LowerCaseByCodePoint.h"
#include "core/SoundFields.h"

#include <tinyxml2.h>

#include <cstring>
#include <strings.h>
#include <vector>

namespace
{
const juce::Identifier iXmlTreeType ("iXML Tree");

juce::String textOf (const tinyxml2::XMLElement* element)
{
    if (element == nullptr)
        return {};

    if (auto* first = element->FirstChild())
        if (auto* text = first->ToText())
            return stringFromXmlText (text->Value());

    return {};
}

void setWithTwin (juce::ValueTree& tree, const juce::Identifier& field, const juce::Identifier& twin, const juce::String& value)
{
    tree.setProperty (field, value, nullptr);
    tree.setProperty (twin, lowerCaseByCodePoint (value), nullptr);
}

void applyAttribute (juce::ValueTree& tree, const tinyxml2::XMLElement& attr)
{
    auto* type = attr.FirstChildElement ("TYPE");
    auto* nameElement = attr.FirstChildElement ("NAME");
    auto* valueElement = attr.FirstChildElement ("VALUE");

    if (type == nullptr || nameElement == nullptr || valueElement == nullptr)
        return;

    auto name = textOf (nameElement);
    auto value = textOf (valueElement);

    if (value.isEmpty())
        return;

    using namespace SoundFields;

    struct Row
    {
        const char* name;
        const juce::Identifier* field;
        const juce::Identifier* twin;
    };
    static const Row rows[] = {
        { "MediaAlbum", &album, &album_normalized },
        { "AudioCDName", &album, &album_normalized },
        { "MediaArtist", &artist, &artist_normalized },
        { "MusicalCategory", &subcategory, &subcategory_normalized },
        { "MediaCategoryPost", &category, &category_normalized },
        { "MediaComment", &userComments, &userComments_normalized },
        { "MediaLibraryName", &library, &library_normalized },
        { "MediaLibrary", &library, &library_normalized },
        { "MediaRecordingLocation", &location, &location_normalized },
        { "MediaCompany", &publisher, &publisher_normalized },
        { "MediaLibraryManufacturerName", &publisher, &publisher_normalized },
        { "MediaGenre", &genre, &genre_normalized },
        { "MusicalInstrument", &keywords, &keywords_normalized },
        { "MediaRecordingMethod", &microphone, &microphone_normalized },
        { "MusicalTempo", &bpm, &bpm_normalized },
        { "MusicalCharacter", &key, &key_normalized },
        { "OriginalFilename", &originalFilename, &originalFilename_normalized },
        { "Url", &url, &url_normalized },
        { "SoundID", &soundID, &soundID_normalized },
        { "ReleaseDate", &releaseDate, nullptr },
    };

    for (auto& row : rows)
    {
        if (name == row.name)
        {
            if (row.twin != nullptr)
                setWithTwin (tree, *row.field, *row.twin, value);
            else
                tree.setProperty (*row.field, value, nullptr);

            return;
        }
    }
}

void applyTrackList (juce::ValueTree& tree, const tinyxml2::XMLElement& list)
{
    auto* countElement = list.FirstChildElement ("TRACK_COUNT");

    if (countElement == nullptr)
        return;

    auto count = textOf (countElement).getIntValue();

    // A track count from the file must not decide how much is allocated.
    if (count < 1 || count > 4096)
        return;

    std::vector<juce::String> names ((size_t) count);

    for (auto* track = list.FirstChildElement ("TRACK"); track != nullptr; track = track->NextSiblingElement ("TRACK"))
    {
        auto position = textOf (track->FirstChildElement ("INTERLEAVE_INDEX")).getIntValue();

        if (position >= 1 && position <= count)
            names[(size_t) position - 1] = textOf (track->FirstChildElement ("NAME"));
    }

    juce::StringArray joined;

    for (auto& name : names)
        joined.add (name);

    auto text = joined.joinIntoString (",");

    if (text.isNotEmpty())
        tree.setProperty (SoundFields::channelOrder, text, nullptr);
}

bool isNamed (const char* name, const char* candidate) noexcept { return std::strcmp (name, candidate) == 0; }
bool isNamedIgnoringCase (const char* name, const char* candidate) noexcept { return ::strcasecmp (name, candidate) == 0; }

// The element names are compared as the bytes they are; only texts that
// are stored become juce::Strings.
void visit (juce::ValueTree& tree, const tinyxml2::XMLElement& element, int depth)
{
    using namespace SoundFields;

    const char* name = element.Name();

    if (::strncasecmp (name, "bwf_", 4) == 0)
    {
        auto text = textOf (&element);

        if (text.isNotEmpty())
        {
            if (isNamedIgnoringCase (name, "bwf_description"))
            {
                setWithTwin (tree, description, description_normalized, text);
                tree.setProperty (bwavDescription, text, nullptr);
            }
            else if (isNamedIgnoringCase (name, "bwf_orig_date") || isNamedIgnoringCase (name, "bwf_origination_date"))
            {
                tree.setProperty (bwavOriginationDate, text, nullptr);
            }
            else if (isNamedIgnoringCase (name, "bwf_orig_ref") || isNamedIgnoringCase (name, "bwf_originator_ref")
                     || isNamedIgnoringCase (name, "bwf_originator_reference"))
            {
                tree.setProperty (bwavOriginatorRef, text, nullptr);
            }
            else if (isNamedIgnoringCase (name, "bwf_orig") || isNamedIgnoringCase (name, "bwf_originator"))
            {
                tree.setProperty (bwavOriginator, text, nullptr);
            }
        }
    }
    else if (isNamed (name, "ATTR"))
    {
        applyAttribute (tree, element);
        return; // the children of an attribute are not visited
    }
    else
    {
        struct Row
        {
            const char* name;
            const juce::Identifier* field;
            const juce::Identifier* twin;
        };
        static const Row rows[] = {
            { "ORIGINAL_FILENAME", &originalFilename, &originalFilename_normalized },
            { "PROJECT", &project, &project_normalized },
            { "SCENE", &scene, &scene_normalized },
            { "TAKE", &take, &take_normalized },
            { "NOTE", &notes, &notes_normalized },
            { "NOTES", &notes, &notes_normalized },
        };

        for (auto& row : rows)
        {
            if (isNamed (name, row.name))
            {
                auto text = textOf (&element);

                if (text.isNotEmpty())
                    setWithTwin (tree, *row.field, *row.twin, text);

                break;
            }
        }
    }

    if (isNamed (name, "TRACK_LIST"))
        applyTrackList (tree, element);

    // tinyxml2 itself limits the nesting of what it parses; this bound keeps
    // the walk's own stack use small whatever the document.
    if (depth > 200)
        return;

    for (auto* child = element.FirstChildElement(); child != nullptr; child = child->NextSiblingElement())
        visit (tree, *child, depth + 1);
}
} // namespace

iXMLReader::iXMLReader (const juce::String& xmlText)
    : xml (xmlText)
    , tree (iXmlTreeType)
{
    if (xml.isEmpty())
        return;

    tinyxml2::XMLDocument document;

    if (document.Parse (xml.toRawUTF8()) != tinyxml2::XML_SUCCESS)
        return;

    // The root is found whatever the case of its name ("bwfxml" too).
    for (auto* root = document.FirstChildElement(); root != nullptr; root = root->NextSiblingElement())
    {
        if (::strcasecmp (root->Name(), "BWFXML") == 0)
        {
            visit (tree, *root, 0);
            return;
        }
    }
}

juce::String stringFromXmlText (const char* text)
{
    auto length = (int) std::strlen (text);

    if (juce::CharPointer_UTF8::isValidString (text, length))
        return juce::String::fromUTF8 (text, length);

    return juce::String::createStringFromData (text, length);
}

juce::ValueTree createIXmlTree() { return juce::ValueTree (iXmlTreeType); }
