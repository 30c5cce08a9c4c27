#include "library/formats/ChunkText.h"
#include "library/metadata/PropertyList.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace
{
const char* typeOf (const juce::var& value)
{
    static const std::pair<bool (juce::var::*)() const noexcept, const char*> kinds[] = {
        { &juce::var::isVoid, "void" }, { &juce::var::isString, "text" },   { &juce::var::isInt, "int" },     { &juce::var::isInt64, "int64" },
        { &juce::var::isBool, "bool" }, { &juce::var::isDouble, "double" }, { &juce::var::isArray, "array" },
    };

    for (auto& [is, name] : kinds)
        if ((value.*is)())
            return name;

    return "other";
}

// The tree's properties as text, in their order.
std::string describe (const juce::ValueTree& tree)
{
    std::string text = tree.getType().toString().toStdString();

    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        auto name = tree.getPropertyName (i);
        const auto& value = tree.getProperty (name);
        text += "\n" + name.toString().toStdString() + "=" + value.toString().toStdString() + " (" + typeOf (value) + ")";
    }

    return text;
}
} // namespace

// A key is found where juce::StringArray::indexOf finds it, and its text is
// what juce::StringPairArray::operator[] gives, whatever the other keys hold
// (case variants, non-ASCII text, bytes that are no valid UTF-8) and whether
// the array ignores case or not.
TEST (MetadataLookup, KeysAreFoundWhereJuceFindsThem)
{
    const std::vector<std::vector<const char*>> keyLists = {
        {},
        { "iXML" },
        { "IXML" },
        { "ixml" },
        { "bwav description", "ISFT", "iXML", "MetaDataSource" },
        { "IXML", "iXML" },
        { "iXM", "iXMLL", "iXML" },
        { "i\xc3\x97ML", "iXML" },
        { "iXML\x80", "iXML" },
        { "\xc1\x89XML", "iXML" },
        { "\xff", "i XML", "iXML" },
        { "[XML", "{xml", "iXML" },
        { "\xc3\xa9t\xc3\xa9", "\xc3\x89T\xc3\x89" },
        { "" },
    };
    const formats::LiteralText wanted[] = { "iXML", "MetaDataSource", "ISFT", "bwav description" };

    for (bool ignoreCase : { true, false })
    {
        for (auto& keys : keyLists)
        {
            juce::StringPairArray values (ignoreCase);
            auto& keyArray = const_cast<juce::StringArray&> (values.getAllKeys());
            auto& valueArray = const_cast<juce::StringArray&> (values.getAllValues());

            // Added as they stand (set() would fold the case variants into one).
            for (int i = 0; i < (int) keys.size(); ++i)
            {
                keyArray.add (juce::String::fromUTF8 (keys[(size_t) i]));
                valueArray.add ("value " + juce::String (i));
            }

            for (auto& key : wanted)
            {
                EXPECT_EQ (formats::findMetadataKey (values, key, ignoreCase), values.getAllKeys().indexOf (key.text, ignoreCase))
                    << key.text << " ignoreCase " << ignoreCase << " among " << keys.size();
                EXPECT_EQ (formats::metadataText (values, key), values[key.text]) << key.text << " ignoreCase " << ignoreCase;
            }
        }
    }
}

// A tree made from a property list (its texts set as values or as texts)
// equals the tree the same setProperty calls make: the names in the order they were first set, each with its last
// value and type (void ones too), beyond the list's own room too. The list
// filled again with the same names and other values makes a tree of its
// own and leaves the first as it was.
TEST (MetadataLookup, PropertyListMakesTheTreeSetPropertyMakes)
{
    const juce::Identifier type ("Made Tree");
    std::vector<juce::Identifier> names;

    for (int i = 0; i < PropertyList::capacity + 10; ++i)
        names.emplace_back ("field" + juce::String (i));

    juce::Random random (36);

    for (int round = 0; round < 200; ++round)
    {
        PropertyList list;
        juce::ValueTree expected (type);
        const int numNames = round < 4 ? round : 1 + random.nextInt ((int) names.size());
        const int numSets = round < 4 ? round : random.nextInt (3 * numNames);

        for (int i = 0; i < numSets; ++i)
        {
            auto& name = names[(size_t) random.nextInt (numNames)];
            juce::var value;

            switch (random.nextInt (8))
            {
                case 0:
                    value = "text " + juce::String (random.nextInt (4));
                    break;
                case 1:
                    value = random.nextInt (4);
                    break;
                case 2:
                    value = (juce::int64) random.nextInt (4) << 40;
                    break;
                case 3:
                    value = random.nextInt (4) * 0.5;
                    break;
                case 4:
                    value = random.nextBool();
                    break;
                case 5:
                    break; // void
                case 6:
                    value = juce::Array<juce::var> { random.nextInt (4), "element" };
                    break;
                default:
                    value = juce::String (random.nextInt (4));
                    break;
            }

            expected.setProperty (name, value, nullptr);

            if (value.isString() && random.nextBool())
                list.setText (name, value.toString());
            else
                list.set (name, value);
        }

        EXPECT_EQ (list.size(), expected.getNumProperties());
        auto made = list.makeTree (type);
        EXPECT_EQ (describe (made), describe (expected)) << "round " << round;
        EXPECT_TRUE (made.isEquivalentTo (expected));
        EXPECT_EQ (list.size(), 0);

        // The same names in the same order, and other values.
        std::vector<juce::Identifier> madeNames;
        juce::ValueTree expectedAgain (type);

        for (int i = 0; i < made.getNumProperties(); ++i)
            madeNames.push_back (made.getPropertyName (i));

        for (size_t i = 0; i < madeNames.size(); ++i)
        {
            const juce::var value = i % 2 == 0 ? juce::var ((int) i) : juce::var ("again " + juce::String ((int) i));
            expectedAgain.setProperty (madeNames[i], value, nullptr);
            list.set (madeNames[i], value);
        }

        auto again = list.makeTree (type);
        EXPECT_EQ (describe (again), describe (expectedAgain)) << "round " << round;
        EXPECT_EQ (describe (made), describe (expected)) << "round " << round;
    }
}

// A tree made before is never changed by the trees made after it while
// anything still holds it, whatever its holder did to it; once nothing holds
// it, the next tree of its shape may be the same tree, with only the new
// values in it.
TEST (MetadataLookup, ATreeStillHeldKeepsItsValues)
{
    const juce::Identifier type ("Kept Tree"), a ("a"), b ("b"), c ("c");
    auto make = [&] (int round)
    {
        PropertyList list;
        list.set (a, round);
        list.setText (b, "text " + juce::String (round));
        return list.makeTree (type);
    };
    auto expected = [&] (int round)
    {
        juce::ValueTree tree (type);
        tree.setProperty (a, round, nullptr);
        tree.setProperty (b, "text " + juce::String (round), nullptr);
        return describe (tree);
    };

    // Held by another tree only.
    juce::ValueTree parent ("Parent");
    auto tree = make (1);
    parent.appendChild (tree, nullptr);
    tree = {};
    tree = make (2);
    EXPECT_EQ (describe (parent.getChild (0)), expected (1));
    EXPECT_EQ (describe (tree), expected (2));

    // Changed by its holder and then let go: a property added, one taken
    // away, a child added.
    tree.setProperty (c, "added", nullptr);
    tree = {};
    tree = make (3);
    EXPECT_EQ (describe (tree), expected (3));
    tree.removeProperty (b, nullptr);
    tree = {};
    tree = make (4);
    EXPECT_EQ (describe (tree), expected (4));
    tree.appendChild (juce::ValueTree ("Child"), nullptr);
    tree = {};
    tree = make (5);
    EXPECT_EQ (describe (tree), expected (5));
    EXPECT_EQ (tree.getNumChildren(), 0);

    // Let go as it is, round after round.
    for (int round = 6; round < 10; ++round)
    {
        tree = {};
        tree = make (round);
        EXPECT_EQ (describe (tree), expected (round));
    }

    EXPECT_EQ (describe (parent.getChild (0)), expected (1));
}

// A text handed out again is always the text of the bytes asked for: texts
// that agree in their length and first and last bytes but not in between,
// texts around the longest length kept, and many texts competing for the
// same places, asked for in turn.
TEST (MetadataLookup, ReusedTextsAreTheTextsOfTheirBytes)
{
    std::vector<std::string> texts = { "a",
                                       "A",
                                       "Bench",
                                       "bench",
                                       "12345678",
                                       "12345679",
                                       "1234567812345678",
                                       "12345678x12345678",
                                       "12345678y12345678",
                                       "\xc3\x84rger",
                                       std::string (47, 'x'),
                                       std::string (48, 'x'),
                                       std::string (49, 'x'),
                                       std::string (48, 'y') };

    for (int i = 0; i < 300; ++i)
        texts.push_back ("Library " + std::to_string (i) + " of sounds");

    juce::Random random (36);

    for (int round = 0; round < 5000; ++round)
    {
        auto& text = texts[(size_t) random.nextInt ((int) texts.size())];
        auto made = formats::reusedText (text.data(), text.size());
        EXPECT_EQ (made, juce::String::fromUTF8 (text.data(), (int) text.size())) << text;
        EXPECT_EQ (std::string (made.toRawUTF8()), text);
    }

    EXPECT_TRUE (formats::reusedText ("", 0).isEmpty());
}

// Bytes compare as std::memcmp compares them, whatever their number and
// wherever the one differing byte lies.
TEST (MetadataLookup, BytesCompareAsMemcmpDoes)
{
    const std::string base = "abcdefghijklmnopqrstuvwxyz0123456789";

    for (size_t length = 0; length <= 24; ++length)
    {
        EXPECT_TRUE (formats::sameBytes (base.data(), std::string (base).data(), length)) << length;

        for (size_t differing = 0; differing < length; ++differing)
        {
            auto other = base;
            other[differing] = '#';
            EXPECT_FALSE (formats::sameBytes (base.data(), other.data(), length)) << length << " at " << differing;
            EXPECT_TRUE (formats::sameBytes (base.data(), other.data(), differing)) << differing;
        }
    }
}

// A text is ASCII when no byte of it is 0x80 or above, wherever that byte
// stands and however long the text; bytes after its end do not count.
TEST (MetadataLookup, AsciiTextsHaveNoHighByte)
{
    for (size_t length = 0; length <= 80; ++length)
    {
        std::string text (length + 1, 'a');
        text[length] = '\x80'; // past the end
        EXPECT_TRUE (formats::isAsciiText (text.data(), length)) << length;

        for (size_t at = 0; at < length; ++at)
        {
            for (char high : { '\x80', '\xc3', '\xff' })
            {
                auto other = text;
                other[at] = high;
                EXPECT_FALSE (formats::isAsciiText (other.data(), length)) << length << " at " << at;
            }
        }
    }
}

// A chunk's text is UTF-8 only when its bytes are valid UTF-8: bytes whose
// sequences merely have the right lengths (JUCE's own check lets them
// through, and its text functions then read past the text's end) are read
// as Windows-1252, as any other text that is no UTF-8.
TEST (MetadataLookup, ChunkTextsThatAreNoValidUtf8AreReadAsWindows1252)
{
    struct Case
    {
        std::string bytes;
        const char* expectedUtf8;
    };
    const Case cases[] = {
        { "x\xc3(y", "x\xc3\x83(y" }, // a lead byte without its continuation
        { "\xe2\x82(\x80", "\xc3\xa2\xe2\x80\x9a(\xe2\x82\xac" }, // 0x82 and 0x80 are Windows-1252's quote and euro
        { "\xc1\xbb", "\xc3\x81\xc2\xbb" }, // an overlong form
        { "\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9" }, // valid UTF-8 stays
    };
    for (const auto& c : cases)
    {
        const auto text = formats::stringFromChunkData (c.bytes.data(), c.bytes.size());
        EXPECT_EQ (std::string (text.toRawUTF8()), std::string (c.expectedUtf8)) << c.bytes;
        EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (text.toRawUTF8(), (int) text.getNumBytesAsUTF8()));
    }
}
