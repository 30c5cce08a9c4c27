#include "library/metadata/iXMLReader.h"

#include "core/LowerCaseByCodePoint.h"
#include "core/SoundFields.h"

#include "library/formats/ChunkText.h"
#include "library/metadata/PropertyList.h"

#include <tinyxml2.h>

#include <cstring>
#include <strings.h>
#include <string>
#include <vector>

namespace
{
const juce::Identifier iXmlTreeType ("iXML Tree");

// The fields are found by one walk over the document's elements, written
// once for either of the two ways a document is read: a quick scan of the
// simple documents nearly every recorder and library tool writes, and
// tinyxml2 for everything else. A walk sees an element's name, the text of
// its first child when that child is a text (null otherwise) and its child
// elements, named or not.

// An element name the walk looks for, with its length.
using Name = formats::LiteralText;

// tinyxml2's document.
struct ParsedNodes
{
    using Element = const tinyxml2::XMLElement*;

    static bool isNone (Element e) noexcept { return e == nullptr; }
    static const char* name (Element e) { return e->Name(); }
    static size_t nameLength (Element e) { return std::strlen (e->Name()); }

    static const char* text (Element e)
    {
        if (auto* first = e->FirstChild())
            if (auto* text = first->ToText())
                return text->Value();

        return nullptr;
    }

    static size_t textLength (Element e) { return std::strlen (text (e)); }

    static Element firstChild (Element e) { return e->FirstChildElement(); }
    static Element nextSibling (Element e) { return e->NextSiblingElement(); }
    static Element firstChild (Element e, const Name& wanted) { return e->FirstChildElement (wanted.text); }
    static Element nextSibling (Element e, const Name& wanted) { return e->NextSiblingElement (wanted.text); }
};

// The quick scan's document: the text as it stands and a table of its
// elements. Names and texts are known by their offsets and lengths (they
// are not followed by a zero byte; every text runs up to a '<').
struct ScannedDocument
{
    struct Item
    {
        int name = 0; // offsets into bytes
        int nameLength = 0;
        int text = -1;
        int textLength = 0;
        int firstChild = -1;
        int nextSibling = -1;
    };

    const char* bytes = nullptr;
    std::vector<Item> items;
    int firstRoot = -1;
};

struct ScannedNodes
{
    using Element = int;

    const ScannedDocument& document;

    static bool isNone (Element e) noexcept { return e < 0; }
    const ScannedDocument::Item& item (Element e) const { return document.items[(size_t) e]; }
    const char* name (Element e) const { return document.bytes + item (e).name; }
    size_t nameLength (Element e) const { return (size_t) item (e).nameLength; }

    const char* text (Element e) const
    {
        auto offset = item (e).text;
        return offset < 0 ? nullptr : document.bytes + offset;
    }

    // The length of text (e), known from the scan.
    size_t textLength (Element e) const { return (size_t) item (e).textLength; }

    Element named (Element e, const Name& wanted) const
    {
        while (e >= 0 && ! wanted.matches (name (e), nameLength (e)))
            e = item (e).nextSibling;

        return e;
    }

    Element firstChild (Element e) const { return item (e).firstChild; }
    Element nextSibling (Element e) const { return item (e).nextSibling; }
    Element firstChild (Element e, const Name& wanted) const { return named (item (e).firstChild, wanted); }
    Element nextSibling (Element e, const Name& wanted) const { return named (item (e).nextSibling, wanted); }
};

// The character classes of the quick scan, one table look-up per byte.
enum ScanCharClass : juce::uint8
{
    space = 1,
    nameStart = 2,
    nameChar = 4,
    textEnd = 8 // where a text ends or the scan gives up
};

struct ScanCharTable
{
    juce::uint8 classes[256] {};
};

constexpr ScanCharTable makeScanCharTable() noexcept
{
    ScanCharTable t;

    for (int ch : { ' ', '\t', '\n', '\r', '\v', '\f' })
        t.classes[ch] |= space;

    for (int ch = 0; ch < 128; ++ch)
        if ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || ch == '_' || ch == ':')
            t.classes[ch] |= nameStart | nameChar;
        else if ((ch >= '0' && ch <= '9') || ch == '.' || ch == '-')
            t.classes[ch] |= nameChar;

    for (int ch : { '<', '\0', '&', '\r' })
        t.classes[ch] |= textEnd;

    return t;
}

constexpr ScanCharTable scanCharTable = makeScanCharTable();

// The quick scan. It takes a document only when what it sees is, byte for
// byte, what tinyxml2 (entities processed, whitespace preserved) would make
// of it: leading declarations, elements without attributes, texts without
// entities or carriage returns (the only texts tinyxml2 changes). Anything
// else - attributes, comments, CDATA, a DTD, a byte-order mark, text outside
// the elements, an unclosed or mismatched element, deep nesting - makes it
// give up, and the document goes to tinyxml2 instead.
class SimpleDocumentScanner
{
public:
    explicit SimpleDocumentScanner (ScannedDocument& d)
        : document (d)
    {
    }

    // One pass over the text, the open elements kept on a stack of its own
    // rather than by a call for each element.
    bool scan (const char* text)
    {
        auto& items = document.items;
        document.bytes = text;
        items.clear();
        document.firstRoot = -1;

        const char* const begin = text;
        const char* const end = text + std::strlen (text);
        const char* p = begin;

        // The open elements, the innermost last: each one's item, its last
        // child element so far, and whether nothing (text or element) has
        // come in it yet.
        struct Open
        {
            int item;
            int lastChild;
            bool first;
        };

        Open open[maxDepth];
        int depth = 0;
        int lastRoot = -1;

        for (;;)
        {
            if (depth == 0)
            {
                skipSpace (p);

                if (*p == 0)
                    break;

                if (*p != '<')
                    return false;

                if (p[1] == '?')
                {
                    // Declarations come before every element.
                    if (document.firstRoot >= 0)
                        return false;

                    auto* close = std::strstr (p + 2, "?>");

                    if (close == nullptr)
                        return false;

                    p = close + 2;
                    continue;
                }
            }
            else
            {
                auto& inside = open[depth - 1];
                const char* contentStart = p;
                skipSpace (p);

                if (*p == 0)
                    return false;

                if (*p != '<')
                {
                    // A text runs to the next '<'; what precedes it of white
                    // space is part of it. tinyxml2 changes a carriage
                    // return there as anywhere else in a text.
                    const char* stop = p;

                    while ((classOf (*stop) & CharClass::textEnd) == 0)
                        ++stop;

                    if (*stop != '<' || (p != contentStart && std::memchr (contentStart, '\r', (size_t) (p - contentStart)) != nullptr))
                        return false;

                    if (inside.first)
                    {
                        auto& item = items[(size_t) inside.item];
                        item.text = (int) (contentStart - begin);
                        item.textLength = (int) (stop - contentStart);
                        inside.first = false;
                    }

                    p = stop;
                    continue;
                }

                if (p[1] == '/')
                {
                    // The same name, then nothing but white space before '>'.
                    const auto& item = items[(size_t) inside.item];
                    const auto nameLength = (size_t) item.nameLength;
                    p += 2;

                    if ((size_t) (end - p) < nameLength || ! formats::sameBytes (p, begin + item.name, nameLength))
                        return false;

                    p += nameLength;
                    skipSpace (p);

                    if (*p != '>')
                        return false;

                    ++p;
                    --depth;
                    continue;
                }

                if (p[1] == '?' || p[1] == '!')
                    return false;
            }

            // At '<' of a start tag.
            if (depth == maxDepth)
                return false;

            const char* nameBegin = ++p;

            if (! isNameStart (*p))
                return false;

            while (isNameChar (*p))
                ++p;

            const auto nameLength = (int) (p - nameBegin);
            skipSpace (p);

            const auto index = (int) items.size();
            auto& added = items.emplace_back();
            added.name = (int) (nameBegin - begin);
            added.nameLength = nameLength;

            // After the last root, or the open element's last child.
            auto link = [&items, index] (int& first, int& last)
            {
                if (last < 0)
                    first = index;
                else
                    items[(size_t) last].nextSibling = index;

                last = index;
            };

            if (depth == 0)
            {
                link (document.firstRoot, lastRoot);
            }
            else
            {
                auto& parent = open[depth - 1];
                link (items[(size_t) parent.item].firstChild, parent.lastChild);
                parent.first = false;
            }

            if (p[0] == '/' && p[1] == '>')
            {
                p += 2;
                continue;
            }

            if (*p != '>')
                return false;

            ++p;
            open[depth++] = { index, -1, true };
        }

        return document.firstRoot >= 0;
    }

private:
    // Far below the nesting at which tinyxml2 gives up.
    static constexpr int maxDepth = 64;

    using CharClass = ScanCharClass;

    static juce::uint8 classOf (char c) noexcept { return scanCharTable.classes[(juce::uint8) c]; }

    static bool isSpace (char c) noexcept { return (classOf (c) & space) != 0; }
    static bool isNameStart (char c) noexcept { return (classOf (c) & nameStart) != 0; }
    static bool isNameChar (char c) noexcept { return (classOf (c) & nameChar) != 0; }

    static void skipSpace (const char*& p) noexcept
    {
        while (isSpace (*p))
            ++p;
    }

    ScannedDocument& document;
};

// stringFromXmlText of the text's first `length` bytes.
juce::String stringFromXmlBytes (const char* text, size_t length)
{
    if (formats::isAsciiText (text, length) || formats::isValidUtf8Text (text, length))
        return juce::String::fromUTF8 (text, (int) length);

    // The decoder reads a text that starts with a UTF-16 byte-order mark in
    // 16-bit units: give it a copy that starts on an aligned address.
    const juce::MemoryBlock aligned (text, length);
    return formats::stringFromChunkData (static_cast<const char*> (aligned.getData()), length);
}

// An element's text as the XML reading gives it: null when the element has
// no text. Most texts are ASCII or valid UTF-8 and become a juce::String
// byte for byte; any other goes through stringFromXmlText.
struct ElementText
{
    ElementText() = default;

    ElementText (const char* t, size_t numBytes)
        : text (t)
        , length (numBytes)
        , ascii (t == nullptr || formats::isAsciiText (t, length))
        , bytesAsTheyAre (ascii || juce::CharPointer_UTF8::isValidString (t, (int) length))
    {
    }

    juce::String toString() const
    {
        if (text == nullptr)
            return {};

        return bytesAsTheyAre ? formats::reusedText (text, length) : stringFromXmlBytes (text, length);
    }

    // The number the text starts with, as juce::String::getIntValue reads it.
    int toInt() const
    {
        if (text == nullptr)
            return 0;

        if (! bytesAsTheyAre)
            return stringFromXmlBytes (text, length).getIntValue();

        // Up to nine digits and then no digit (a text runs up to a '<' or a
        // zero byte) are read here, anything else as atoi reads it.
        int value = 0;
        size_t numDigits = 0;

        while (numDigits < 9 && isDigit (text[numDigits]))
            value = value * 10 + (text[numDigits++] - '0');

        if (numDigits > 0 && ! isDigit (text[numDigits]))
            return value;

        return juce::CharPointer_UTF8 (text).getIntValue32();
    }

    static bool isDigit (char c) noexcept { return c >= '0' && c <= '9'; }

    const char* text = nullptr;
    size_t length = 0;
    bool ascii = true;
    bool bytesAsTheyAre = true;
};

template <typename Nodes>
ElementText textOf (const Nodes& nodes, typename Nodes::Element element)
{
    if (nodes.isNone (element))
        return {};

    auto* text = nodes.text (element);
    return text == nullptr ? ElementText() : ElementText (text, nodes.textLength (element));
}

// The field value of a text and its lower-case twin (lowerCaseByCodePoint;
// an ASCII text is lowered here, without reading it once more).
struct FieldValue
{
    juce::String value, lowered;
};

FieldValue withLowerCase (const ElementText& text)
{
    FieldValue result { text.toString(), {} };

    if (result.value.isEmpty())
        return result;

    if (! text.ascii)
    {
        result.lowered = lowerCaseByCodePoint (result.value);
        return result;
    }

    const auto* bytes = result.value.toRawUTF8();
    size_t firstCapital = 0;

    while (firstCapital < text.length && (bytes[firstCapital] < 'A' || bytes[firstCapital] > 'Z'))
        ++firstCapital;

    if (firstCapital == text.length)
    {
        result.lowered = result.value;
        return result;
    }

    char onStack[256];
    juce::HeapBlock<char> onHeap;
    char* lowered = onStack;

    if (text.length > sizeof (onStack))
    {
        onHeap.malloc (text.length);
        lowered = onHeap.get();
    }

    std::memcpy (lowered, bytes, text.length);

    for (auto i = firstCapital; i < text.length; ++i)
        if (lowered[i] >= 'A' && lowered[i] <= 'Z')
            lowered[i] = (char) (lowered[i] + ('a' - 'A'));

    result.lowered = formats::reusedText (lowered, text.length);
    return result;
}

// Sets the field, and its lower-case twin when it has one, to the text;
// nothing when the text gives an empty value.
void setTextField (PropertyList& tree, const juce::Identifier& field, const juce::Identifier* twin, const ElementText& text)
{
    if (twin == nullptr)
    {
        auto value = text.toString();

        if (value.isNotEmpty())
            tree.setText (field, std::move (value));

        return;
    }

    auto value = withLowerCase (text);

    if (value.value.isEmpty())
        return;

    tree.setText (field, std::move (value.value));
    tree.setText (*twin, std::move (value.lowered));
}

template <typename Nodes>
void applyAttribute (PropertyList& tree, const Nodes& nodes, typename Nodes::Element attr)
{
    auto type = nodes.firstChild (attr, "TYPE");
    auto nameElement = nodes.firstChild (attr, "NAME");
    auto valueElement = nodes.firstChild (attr, "VALUE");

    if (nodes.isNone (type) || nodes.isNone (nameElement) || nodes.isNone (valueElement))
        return;

    const char* name = nodes.text (nameElement);

    if (name == nullptr)
        return;

    const auto nameLength = nodes.textLength (nameElement);

    using namespace SoundFields;

    struct Row
    {
        Name name;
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

    // The name is compared as the text it stands for: the row names are
    // ASCII, so a name that is not valid UTF-8 matches none of them.

    for (auto& row : rows)
    {
        if (row.name.matches (name, nameLength))
        {
            setTextField (tree, *row.field, row.twin, textOf (nodes, valueElement));
            return;
        }
    }
}

template <typename Nodes>
void applyTrackList (PropertyList& tree, const Nodes& nodes, typename Nodes::Element list)
{
    auto countElement = nodes.firstChild (list, "TRACK_COUNT");

    if (nodes.isNone (countElement))
        return;

    auto count = textOf (nodes, countElement).toInt();

    // A track count from the file must not decide how much is allocated.
    if (count < 1 || count > 4096)
        return;

    // The names by position: in place for a usual count.
    ElementText inPlace[16];
    std::vector<ElementText> onHeap;
    auto* names = inPlace;

    if (count > (int) std::size (inPlace))
    {
        onHeap.resize ((size_t) count);
        names = onHeap.data();
    }

    for (auto track = nodes.firstChild (list, "TRACK"); ! nodes.isNone (track); track = nodes.nextSibling (track, "TRACK"))
    {
        auto position = textOf (nodes, nodes.firstChild (track, "INTERLEAVE_INDEX")).toInt();

        if (position >= 1 && position <= count)
            names[(size_t) position - 1] = textOf (nodes, nodes.firstChild (track, "NAME"));
    }

    // The names joined with commas, as the texts they stand for.
    std::string joined;

    for (int i = 0; i < count; ++i)
    {
        if (i > 0)
            joined += ',';

        auto& name = names[(size_t) i];

        if (name.bytesAsTheyAre)
            joined.append (name.text, name.length);
        else
            joined += name.toString().toRawUTF8();
    }

    if (! joined.empty())
        tree.setText (SoundFields::channelOrder, formats::reusedText (joined.data(), joined.size()));
}

enum class ElementKind
{
    other,
    bwfDescription,
    bwfOriginationDate,
    bwfOriginatorRef,
    bwfOriginator,
    attribute,
    field, // one of the plain rows: a field and its twin
    trackList
};

struct ElementRule
{
    ElementKind kind;
    const juce::Identifier* field = nullptr;
    const juce::Identifier* twin = nullptr;
};

// What an element's name makes of it. The "bwf_" names are compared
// ignoring case, every other name exactly; the names are compared as the
// bytes they are.
ElementRule ruleFor (const char* name, size_t length)
{
    using namespace SoundFields;

    // Most names of a document are none of these: the length alone rules
    // them out, and at most three names of a length are compared.
    auto is = [name, length] (const Name& wanted) { return wanted.matches (name, length); };
    auto folded = [name] (int i) { return (char) (name[i] | 0x20); };

    if (length >= 8 && folded (0) == 'b' && folded (1) == 'w' && folded (2) == 'f' && name[3] == '_')
    {
        auto caseless = [name, length] (const Name& wanted, ElementKind kind)
        { return ::strncasecmp (name, wanted.text, length) == 0 ? ElementRule { kind } : ElementRule { ElementKind::other }; };

        // The names differ in length.
        switch (length)
        {
            case 8:
                return caseless ("bwf_orig", ElementKind::bwfOriginator);
            case 12:
                return caseless ("bwf_orig_ref", ElementKind::bwfOriginatorRef);
            case 13:
                return caseless ("bwf_orig_date", ElementKind::bwfOriginationDate);
            case 14:
                return caseless ("bwf_originator", ElementKind::bwfOriginator);
            case 15:
                return caseless ("bwf_description", ElementKind::bwfDescription);
            case 18:
                return caseless ("bwf_originator_ref", ElementKind::bwfOriginatorRef);
            case 20:
                return caseless ("bwf_origination_date", ElementKind::bwfOriginationDate);
            case 24:
                return caseless ("bwf_originator_reference", ElementKind::bwfOriginatorRef);
            default:
                return { ElementKind::other };
        }
    }

    switch (length)
    {
        case 4:
            if (is ("ATTR"))
                return { ElementKind::attribute };
            if (is ("TAKE"))
                return { ElementKind::field, &take, &take_normalized };
            if (is ("NOTE"))
                return { ElementKind::field, &notes, &notes_normalized };
            break;
        case 5:
            if (is ("SCENE"))
                return { ElementKind::field, &scene, &scene_normalized };
            if (is ("NOTES"))
                return { ElementKind::field, &notes, &notes_normalized };
            break;
        case 7:
            if (is ("PROJECT"))
                return { ElementKind::field, &project, &project_normalized };
            break;
        case 10:
            if (is ("TRACK_LIST"))
                return { ElementKind::trackList };
            break;
        case 17:
            if (is ("ORIGINAL_FILENAME"))
                return { ElementKind::field, &originalFilename, &originalFilename_normalized };
            break;
        default:
            break;
    }

    return { ElementKind::other };
}

// Only texts that are stored become juce::Strings.
template <typename Nodes>
void visit (PropertyList& tree, const Nodes& nodes, typename Nodes::Element element, int depth)
{
    using namespace SoundFields;

    const auto rule = ruleFor (nodes.name (element), nodes.nameLength (element));

    switch (rule.kind)
    {
        case ElementKind::bwfDescription:
        case ElementKind::bwfOriginationDate:
        case ElementKind::bwfOriginatorRef:
        case ElementKind::bwfOriginator:
        {
            const auto elementText = textOf (nodes, element);

            if (rule.kind == ElementKind::bwfDescription)
            {
                auto value = withLowerCase (elementText);

                if (value.value.isEmpty())
                    break;

                const juce::var text (std::move (value.value));
                tree.set (description, text);
                tree.setText (description_normalized, std::move (value.lowered));
                tree.set (bwavDescription, text);
            }
            else
            {
                auto& field = rule.kind == ElementKind::bwfOriginationDate ? bwavOriginationDate
                              : rule.kind == ElementKind::bwfOriginatorRef ? bwavOriginatorRef
                                                                           : bwavOriginator;
                setTextField (tree, field, nullptr, elementText);
            }

            break;
        }
        case ElementKind::attribute:
            applyAttribute (tree, nodes, element);
            return; // the children of an attribute are not visited
        case ElementKind::field:
        {
            setTextField (tree, *rule.field, rule.twin, textOf (nodes, element));
            break;
        }
        case ElementKind::trackList:
            applyTrackList (tree, nodes, element);
            break;
        case ElementKind::other:
            break;
    }

    // tinyxml2 itself limits the nesting of what it parses; this bound keeps
    // the walk's own stack use small whatever the document.
    if (depth > 200)
        return;

    for (auto child = nodes.firstChild (element); ! nodes.isNone (child); child = nodes.nextSibling (child))
        visit (tree, nodes, child, depth + 1);
}

// The root is found whatever the case of its name ("bwfxml" too).
template <typename Nodes>
void visitRoot (PropertyList& tree, const Nodes& nodes, typename Nodes::Element first)
{
    for (auto root = first; ! nodes.isNone (root); root = nodes.nextSibling (root))
    {
        if (nodes.nameLength (root) == 6 && ::strncasecmp (nodes.name (root), "BWFXML", 6) == 0)
        {
            visit (tree, nodes, root, 0);
            return;
        }
    }
}

void readWithParser (PropertyList& tree, const juce::String& xml)
{
    tinyxml2::XMLDocument document;

    if (document.Parse (xml.toRawUTF8()) != tinyxml2::XML_SUCCESS)
        return;

    visitRoot (tree, ParsedNodes(), document.FirstChildElement());
}
} // namespace

iXMLReader::iXMLReader (const juce::String& xmlText)
    : xml (xmlText)
{
    PropertyList fields;

    if (xml.isNotEmpty())
    {
        // The scan's buffers are kept for the next document of the thread,
        // unless an unusually large one made them large.
        thread_local ScannedDocument scanned;
        const bool simple = SimpleDocumentScanner (scanned).scan (xml.toRawUTF8());

        if (simple)
            visitRoot (fields, ScannedNodes { scanned }, scanned.firstRoot);

        scanned.bytes = nullptr;

        if (scanned.items.capacity() > 16384)
            scanned = {};

        if (! simple)
            readWithParser (fields, xml);
    }

    tree = fields.makeTree (iXmlTreeType);
}

juce::ValueTree readIXmlWithParser (const juce::String& xmlText)
{
    PropertyList fields;

    if (xmlText.isNotEmpty())
        readWithParser (fields, xmlText);

    return fields.makeTree (iXmlTreeType);
}

juce::String stringFromXmlText (const char* text) { return stringFromXmlBytes (text, std::strlen (text)); }

juce::ValueTree createIXmlTree() { return juce::ValueTree (iXmlTreeType); }
