#include "library/metadata/BEXTReader.h"

#include "core/LowerCaseByCodePoint.h"
#include "core/SoundFields.h"
#include "library/formats/ChunkText.h"
#include "library/formats/MetadataKeys.h"
#include "library/metadata/PropertyList.h"

#include <cstring>

namespace
{
const juce::Identifier bextTreeType ("BEXT Tree");

enum class Key
{
    description,
    originator,
    originatorRef,
    originationDate,
    originationTime,
    codingHistory,
    unknownBext,
    ixml,
    other
};

// What a metadata key stands for. A key the WAV reader set is known by the
// address of its text. Any other is compared as text: an ASCII key byte by
// byte, any other by JUCE's comparison as before (a key whose bytes are no
// valid UTF-8 may still read as one of the names).
Key classify (const juce::String& key)
{
    namespace keys = formats::metadataKeys;

    struct Name
    {
        formats::LiteralText text;
        Key key;
        const juce::String* shared;
    };
    static const Name names[] = {
        { "bwav description", Key::description, &keys::description },
        { "bwav originator", Key::originator, &keys::originator },
        { "bwav originator ref", Key::originatorRef, &keys::originatorRef },
        { "bwav origination date", Key::originationDate, &keys::originationDate },
        { "bwav origination time", Key::originationTime, &keys::originationTime },
        { "bwav coding history", Key::codingHistory, &keys::codingHistory },
        { "bwav time reference", Key::unknownBext, &keys::timeReference },
        { "ISFT", Key::unknownBext, nullptr },
        { "ICRD", Key::unknownBext, nullptr },
        { "MetaDataSource", Key::unknownBext, &keys::metaDataSource },
        { "ICOP", Key::unknownBext, nullptr },
        { "iXML", Key::ixml, &keys::ixml },
    };

    for (auto& name : names)
        if (name.shared != nullptr && keys::isSharedKey (key, *name.shared))
            return name.key;

    const char* raw = key.getCharPointer().getAddress();
    const auto length = std::strlen (raw);

    if (formats::isAsciiText (raw, length))
    {
        for (auto& name : names)
            if (name.text.matches (raw, length))
                return name.key;
    }
    else
    {
        for (auto& name : names)
            if (key == name.text.text)
                return name.key;
    }

    return Key::other;
}
} // namespace

// The debug lines go to the debugger's channel only (DBG, debug builds): on
// this platform that channel is the terminal, and a scan of thousands of
// files would flood it.
BEXTReader::BEXTReader (const juce::StringPairArray& metadataValues)
{
    PropertyList fields;
    auto& keys = metadataValues.getAllKeys();
    auto& texts = metadataValues.getAllValues();

    for (int i = 0; i < keys.size(); ++i)
    {
        const auto& key = keys[i];
        const auto& value = texts[i];

        switch (classify (key))
        {
            case Key::description:
            {
                juce::var text (value);
                fields.set (SoundFields::bwavDescription, text);
                fields.set (SoundFields::description, std::move (text));
                fields.setText (SoundFields::description_normalized, lowerCaseByCodePoint (value));
                break;
            }
            case Key::originator:
                fields.setText (SoundFields::bwavOriginator, value);
                break;
            case Key::originatorRef:
                fields.setText (SoundFields::bwavOriginatorRef, value);
                break;
            case Key::originationDate:
                fields.setText (SoundFields::bwavOriginationDate, value);
                break;
            case Key::originationTime:
                fields.setText (SoundFields::bwavOriginationTime, value);
                break;
            case Key::codingHistory:
                fields.setText (SoundFields::bwavCodingHistory, value);
                break;
            case Key::unknownBext:
                DBG ("Unknown BEXT: " + key + ":" + value);
                break;
            case Key::ixml:
                // The iXML text is mapped by iXMLReader.
                break;
            case Key::other:
                DBG ("Key: " + key + " Value: " + value);
                break;
        }
    }

    tree = fields.makeTree (bextTreeType);
}
