/*
 * Compares two readings of the same iXML text, the one behind iXMLReader and the reference that
 * readIXmlWithParser gives. expectSameAsParser turns both trees into text with describe and
 * compares the texts, so names, values and their order count. The input comes from fixed cases,
 * from nests of growing depth and from a seeded generator whose documents are also cut or robbed
 * of a byte. Those comparisons show agreement only; the last test checks literal values for one
 * document.
 */
#include "core/SoundFields.h"
#include "library/metadata/iXMLReader.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
// The fields as text, in the order they were set.
std::string describe (const juce::ValueTree& tree)
{
    // The type's name comes first, so trees of different types differ even when neither has a
    // property.
    std::string text = tree.getType().toString().toStdString();

    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        auto name = tree.getPropertyName (i);
        text += "\n" + name.toString().toStdString() + "=" + tree.getProperty (name).toString().toStdString();
    }

    return text;
}

// Gives both readings the same text and prints that text on failure, which is the only way to tell
// which random document failed.
void expectSameAsParser (const juce::String& xml)
{
    iXMLReader reader (xml);
    EXPECT_EQ (describe (reader.tree), describe (readIXmlWithParser (xml))) << xml;
}

// Name and value go in unescaped, so a value such as "Tom &amp; Jerry" reaches the readers as an
// entity still to be decoded.
juce::String attr (const char* name, const char* value)
{
    return juce::String ("<ATTR><TYPE>string</TYPE><NAME>") + name + "</NAME><VALUE>" + value + "</VALUE></ATTR>";
}

// A document made of random pieces: the elements the reader maps, others,
// texts with white space, entities, carriage returns and UTF-8, attributes,
// comments, CDATA, declarations in and out of place.
juce::String randomDocument (juce::Random& random)
{
    static const char* names[] = { "PROJECT",          "SCENE", "NOTE", "TAKE", "BWF_DESCRIPTION", "bwf_originator", "TRACK_LIST", "TRACK", "TRACK_COUNT",
                                   "INTERLEAVE_INDEX", "NAME",  "ATTR", "TYPE", "VALUE",           "ATTR_LIST",      "STEINBERG",  "X",     "a.b-c:d_1" };
    // MediaArtist, MediaLibrary and MediaCategoryPost are here so that an ATTR built from random
    // elements can carry a name the reader maps.
    static const char* texts[] = { "Door",         " Door ",   "\n  Slam\n", "1", "2",  "MediaArtist", "MediaLibrary", "Tom &amp; Jerry",  "a\r\nb",
                                   "\xc3\x84rger", "\xff\xfe", "x > y",      "",  "  ", "&#65;",       "&bogus;",      "MediaCategoryPost" };
    // Pieces such as "</E>", "<E>" and "< E/>" can leave a document malformed; the two readings
    // must agree on those too.
    static const char* extras[] = {
        "<!-- note -->", "<![CDATA[cdata]]>", "<?pi x?>", "<E a=\"1\"/>", "<E a='1' b=\"2\">t</E>", "<E/>", "<E />", "</E>", "\r\n", "&amp;", "<E>", "< E/>",
        "</ E>",         "<\xc3\xa9/>"
    };

    // A std::function, because the lambda calls itself and needs a declared type to do so.
    std::function<juce::String (int)> element = [&] (int depth) -> juce::String
    {
        juce::String name = names[random.nextInt ((int) std::size (names))];
        juce::String body;
        // Ends the recursion: elements at depth 0 to 4 get up to three parts, those at depth 5 get
        // none.
        auto parts = depth > 4 ? 0 : random.nextInt (4);

        for (int i = 0; i < parts; ++i)
        {
            // Four of the ten outcomes nest another element. With 1.5 parts on average that makes
            // 0.6 children for each element, so documents stay small.
            switch (random.nextInt (10))
            {
                case 0:
                case 1:
                case 2:
                    body << texts[random.nextInt ((int) std::size (texts))];
                    break;
                case 3:
                    body << extras[random.nextInt ((int) std::size (extras))];
                    break;
                case 4:
                    body << attr ("MediaArtist", texts[random.nextInt ((int) std::size (texts))]);
                    break;
                case 5:
                    body << "\n\t ";
                    break;
                default:
                    body << element (depth + 1);
                    break;
            }
        }

        // The body can be empty after some parts too, since one of the texts is empty. Half of the
        // empty elements close themselves.
        if (body.isEmpty() && random.nextBool())
            return "<" + name + (random.nextBool() ? "/>" : " />");

        return "<" + name + (random.nextInt (8) == 0 ? " " : "") + ">" + body + "</" + name + (random.nextInt (8) == 0 ? "\t" : "") + ">";
    };

    juce::String document;

    if (random.nextBool())
        document << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

    // The closing name is upper case in both forms below, so one document in five opens and closes
    // its root in different case.
    document << (random.nextInt (5) == 0 ? "<bwfxml>" : "<BWFXML>");

    for (int i = random.nextInt (6); --i >= 0;)
        document << element (0);

    document << (random.nextInt (5) == 0 ? "</BWFXML>" : "</BWFXML>\n");

    if (random.nextInt (6) == 0)
        document << extras[random.nextInt ((int) std::size (extras))];

    return document;
}
} // namespace

// iXMLReader reads simple documents without the XML parser; whatever the
// text, the fields are those the parser's reading gives, in the same order.
TEST (iXMLReading, EveryTextGivesTheParsersFields)
{
    // A case needs no expected value, as the parser's reading supplies it. Neighbouring literals
    // without a comma between them join into one document, as in the track lists, so a comma left
    // out would merge two cases.
    const char* cases[] = {
        "<BWFXML><PROJECT>P</PROJECT></BWFXML>",
        "<?xml version=\"1.0\"?>\n<BWFXML>\n  <PROJECT>  P  </PROJECT>\n</BWFXML>\n",
        "<?xml version=\"1.0\"?><?second?><BWFXML><SCENE>1</SCENE></BWFXML>",
        "<BWFXML><SCENE>1</SCENE></BWFXML><?late?>",
        "<BWFXML><PROJECT><X/>after</PROJECT></BWFXML>",
        "<BWFXML><PROJECT>before<X/></PROJECT></BWFXML>",
        "<BWFXML><PROJECT>   <X/>after</PROJECT></BWFXML>",
        "<BWFXML><PROJECT>\r\n</PROJECT><SCENE>a\r\nb</SCENE></BWFXML>",
        "<BWFXML>\r\n<SCENE>s</SCENE>\r\n</BWFXML>\r\n",
        "<BWFXML><NOTE>\r\n  Slam</NOTE><TAKE>\r 2</TAKE><SCENE> \r\n<X/></SCENE></BWFXML>",
        "<BWFXML><NOTE>Tom &amp; Jerry &#x41; &unknown;</NOTE></BWFXML>",
        "<BWFXML><NOTE><!-- c -->text</NOTE></BWFXML>",
        "<BWFXML><NOTE><![CDATA[raw <text>]]></NOTE></BWFXML>",
        "<BWFXML version=\"1\"><NOTE>n</NOTE></BWFXML>",
        "<BWFXML><NOTE >n</NOTE ></BWFXML>",
        "<BWFXML><NOTE/ ></BWFXML>",
        "<BWFXML><NOTE>n</NOTE/></BWFXML>",
        "< BWFXML><NOTE>n</NOTE></BWFXML>",
        "<BWFXML><NOTE>n</ NOTE></BWFXML>",
        "<BWFXML><NOTE>n</NOTES></BWFXML>",
        "<BWFXML><NOTE>n</NOT></BWFXML>",
        "<BWFXML><NOTE>n</BWFXML>",
        "<BWFXML><NOTE>n</NOTE></BWFXML></STRAY><BWFXML><TAKE>2</TAKE></BWFXML>",
        "<OTHER/><bwfxml><TAKE>2</TAKE></bwfxml><BWFXML><TAKE>3</TAKE></BWFXML>",
        "text<BWFXML><TAKE>2</TAKE></BWFXML>",
        "<BWFXML><TAKE>2</TAKE></BWFXML>text",
        "\xef\xbb\xbf<BWFXML><TAKE>2</TAKE></BWFXML>",
        "<BWFXML><\xc3\xa9l\xc3\xa9ment>x</\xc3\xa9l\xc3\xa9ment><TAKE>1</TAKE></BWFXML>",
        "<BWFXML><TAKE\xc3\xa9>x</TAKE\xc3\xa9></BWFXML>",
        "<BWFXML><SCENE>\xc3\x84RGER \xce\xa3\xce\x9a\xce\x97\xce\x9d\xce\x97</SCENE><NOTE>\xff\xfe bad</NOTE></BWFXML>",
        "<BWFXML><TRACK_LIST><TRACK_COUNT>2</TRACK_COUNT><TRACK><NAME>R</NAME><INTERLEAVE_INDEX>2</INTERLEAVE_INDEX></TRACK>"
        "<TRACK><INTERLEAVE_INDEX>1</INTERLEAVE_INDEX><NAME>L</NAME></TRACK></TRACK_LIST></BWFXML>",
        "<BWFXML><ATTR><TYPE/><NAME>MediaArtist</NAME><VALUE>Ann</VALUE><ATTR><NAME>MediaGenre</NAME></ATTR></ATTR></BWFXML>",
        "<BWFXML><ATTR><TYPE/><NAME>MediaArtist<X/></NAME><VALUE>Ann</VALUE></ATTR></BWFXML>",
        "<BWFXML><ATTR><TYPE/><NAME> MediaArtist</NAME><VALUE>Ann</VALUE></ATTR></BWFXML>",
        "<BWFXML><ATTR><TYPE/><NAME>MediaArtist</NAME><VALUE></VALUE></ATTR></BWFXML>",
        "<BWFXML><BWF_DESCRIPTION>one</BWF_DESCRIPTION><bwf_description>two</bwf_description><BWF_DESCRIPTION/></BWFXML>",
        "<BWFXML><PROJECT>a > b</PROJECT></BWFXML>",
        "<BWFXML><PROJECT>a\v\fb</PROJECT>\v\f</BWFXML>",
        "<BWFXML/>",
        "<?xml?>",
        "   ",
        "<BWFXML><PROJECT>unclosed",
        "<BWFXML><PROJECT>x<",
        "<BWFXML><PROJECT>x</PROJECT",
        "<BWFXML><PROJECT>x</PROJECT></BWFXML><BWFXML>",
        // Texts that run on into child elements, and roots named nearly so.
        "<BWFXML><TRACK_LIST><TRACK_COUNT>2<X/>3</TRACK_COUNT><TRACK><NAME>L<X/></NAME><INTERLEAVE_INDEX>1 <X/></INTERLEAVE_INDEX></TRACK>"
        "</TRACK_LIST></BWFXML>",
        "<BWFXML><ATTR><TYPE/><NAME>MediaArtist<X/></NAME><VALUE>Ann<X/>Bo</VALUE></ATTR></BWFXML>",
        "<BWFXML><TRACK_LIST><TRACK_COUNT> 1</TRACK_COUNT><TRACK><NAME>\xc3\x84</NAME><INTERLEAVE_INDEX>+1</INTERLEAVE_INDEX></TRACK></TRACK_LIST></BWFXML>",
        "<BWFXMLX><TAKE>1</TAKE></BWFXMLX><BWFXM><TAKE>2</TAKE></BWFXM><BwfXml><TAKE>3</TAKE></BwfXml>",
    };

    for (auto* text : cases)
        expectSameAsParser (juce::String::fromUTF8 (text));

    // Nesting around the depths where the readings change hands.
    for (int depth : { 10, 60, 63, 64, 65, 66, 97, 98, 99, 100, 101, 150 })
    {
        juce::String open, close;

        for (int i = 0; i < depth; ++i)
        {
            // PROJECT stands before the nest and SCENE at its bottom, so a reading that stops
            // partway shows up in the fields. With depth 10 the root is level 1 and SCENE level
            // 12.
            open << "<a>";
            close = "</a>" + close;
        }

        expectSameAsParser ("<BWFXML><PROJECT>P</PROJECT>" + open + "<SCENE>deep</SCENE>" + close + "</BWFXML>");
    }

    // The fixed seed makes each run build the same documents, so a failure can be repeated.
    juce::Random random (36);

    for (int i = 0; i < 3000; ++i)
    {
        auto document = randomDocument (random);
        expectSameAsParser (document);

        // The same document cut short, or with one byte gone.
        auto length = document.getNumBytesAsUTF8();
        // The cut can be anything from 0, an empty text, to the full length. It counts bytes, so
        // it may split a UTF-8 sequence.
        auto cut = (int) random.nextInt ((int) length + 1);
        std::string bytes (document.toRawUTF8(), length);
        expectSameAsParser (juce::String::fromUTF8 (bytes.data(), cut));
        // The length is above zero here, as nextInt needs, because randomDocument writes the
        // root's tags whatever else it picks.
        bytes.erase ((size_t) random.nextInt ((int) length), 1);
        // Unlike fromUTF8 above, createStringFromData chooses the encoding from the bytes it is
        // given.
        expectSameAsParser (juce::String::createStringFromData (bytes.data(), (int) bytes.size()));
    }
}

// The worked example of a library tool's document, read the quick way.
TEST (iXMLReading, ATypicalDocument)
{
    iXMLReader reader ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<BWFXML><IXML_VERSION>1.61</IXML_VERSION><PROJECT>Bench</PROJECT>"
                       "<SCENE>12</SCENE><TAKE>1</TAKE><NOTE>Generated file</NOTE><TRACK_LIST><TRACK_COUNT>2</TRACK_COUNT>"
                       "<TRACK><NAME>L</NAME><INTERLEAVE_INDEX>1</INTERLEAVE_INDEX></TRACK>"
                       "<TRACK><NAME>R</NAME><INTERLEAVE_INDEX>2</INTERLEAVE_INDEX></TRACK></TRACK_LIST><STEINBERG><ATTR_LIST>"
                       + attr ("MediaLibrary", "Bench Library") + attr ("MediaCategoryPost", "DOORS") + "</ATTR_LIST></STEINBERG></BWFXML>");

    auto& t = reader.tree;
    EXPECT_EQ (t.getProperty (SoundFields::project).toString(), "Bench");
    EXPECT_EQ (t.getProperty (SoundFields::project_normalized).toString(), "bench");
    EXPECT_EQ (t.getProperty (SoundFields::scene).toString(), "12");
    EXPECT_EQ (t.getProperty (SoundFields::take).toString(), "1");
    EXPECT_EQ (t.getProperty (SoundFields::notes_normalized).toString(), "generated file");
    // The order follows INTERLEAVE_INDEX: L has 1 and R has 2, which gives "L,R".
    EXPECT_EQ (t.getProperty (SoundFields::channelOrder).toString(), "L,R");
    EXPECT_EQ (t.getProperty (SoundFields::library).toString(), "Bench Library");
    EXPECT_EQ (t.getProperty (SoundFields::category_normalized).toString(), "doors");
    // The count covers the whole tree: a field gained or lost for this document fails here even if
    // the values above still hold.
    EXPECT_EQ (t.getNumProperties(), 13);
}
