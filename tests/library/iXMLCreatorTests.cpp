/*
 * Checks how iXML text is built from a sound's properties and merged with the text already in a
 * file. The constructor does the merge and leaves it in resultXml. updateTrackList and
 * updateChannelNames then work on sourceXml, which is also what getChannelNamesString reads, so
 * several tests assign sourceXml directly to start from known text. The output is parsed again
 * with tinyxml2, and the helpers turn elements into lists of strings, so that one comparison
 * covers both content and order.
 */
#include "core/SoundFields.h"
#include "library/iXMLCreator.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <vector>

namespace
{
using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

// Lists direct children only, in document order. The parent must not be null.
std::vector<std::string> childNames (const XMLElement* parent)
{
    std::vector<std::string> names;
    for (auto* c = parent->FirstChildElement(); c != nullptr; c = c->NextSiblingElement())
        names.emplace_back (c->Name());
    return names;
}

// A missing element and one without text both give an empty string, so a test that cares about the
// difference has to check the pointer itself.
std::string textOf (const XMLElement* e) { return e != nullptr && e->GetText() != nullptr ? e->GetText() : ""; }

// Keeps the parsed document together with its root. The root belongs to doc, so pointers taken
// from it are valid only as long as this object lives.
struct Parsed
{
    explicit Parsed (const juce::String& text)
    {
        ok = doc.Parse (text.toRawUTF8()) == tinyxml2::XML_SUCCESS;
        // The name match is case-sensitive. Root stays null if parsing failed or if the root
        // element is spelled another way, such as "bwfxml".
        root = doc.FirstChildElement ("BWFXML");
    }
    XMLDocument doc;
    bool ok = false;
    XMLElement* root = nullptr;
};

// (name, channel index, interleave index) of every track, in order, with the
// child order of each track.
std::vector<std::vector<std::string>> tracks (const XMLElement* root)
{
    std::vector<std::vector<std::string>> result;
    // A root without a track list gives an empty result, but the root itself must not be null.
    auto* list = root->FirstChildElement ("TRACK_LIST");
    if (list == nullptr)
        return result;
    for (auto* t = list->FirstChildElement ("TRACK"); t != nullptr; t = t->NextSiblingElement ("TRACK"))
    {
        std::vector<std::string> entry;
        // Joins name and text into strings such as "NAME=L", so comparing an entry checks the
        // order of the children as well as their values.
        for (auto* c = t->FirstChildElement(); c != nullptr; c = c->NextSiblingElement())
            entry.push_back (std::string (c->Name()) + "=" + textOf (c));
        result.push_back (entry);
    }
    return result;
}

// CHANNEL_INDEX stands before INTERLEAVE_INDEX here, the reverse of what the creator writes for
// new tracks. That lets the tests tell a kept track from a rebuilt one.
const char* threeTracks = "<BWFXML><TRACK_LIST><TRACK_COUNT>3</TRACK_COUNT>"
                          "<TRACK><NAME>L</NAME><CHANNEL_INDEX>1</CHANNEL_INDEX><INTERLEAVE_INDEX>1</INTERLEAVE_INDEX></TRACK>"
                          "<TRACK><NAME>C</NAME><CHANNEL_INDEX>2</CHANNEL_INDEX><INTERLEAVE_INDEX>2</INTERLEAVE_INDEX></TRACK>"
                          "<TRACK><NAME>R</NAME><CHANNEL_INDEX>3</CHANNEL_INDEX><INTERLEAVE_INDEX>3</INTERLEAVE_INDEX></TRACK>"
                          "</TRACK_LIST></BWFXML>";
} // namespace

// With no old text, the elements come out in the creator's own order. SCENE, PROJECT and the BEXT
// fields are present although no property was set for them.
TEST (iXMLCreator, FreshDocumentHasTheElementOrder)
{
    VeskSound s;
    s.setProperty (SoundFields::notes, "a note");
    s.setProperty (SoundFields::take, "3");
    s.setProperty (SoundFields::library, "Lib");
    s.setProperty (SoundFields::publisher, "Pub");
    iXMLCreator creator (s, {});

    Parsed p (creator.resultXml);
    ASSERT_TRUE (p.ok);
    ASSERT_NE (p.root, nullptr);
    EXPECT_EQ (childNames (p.root), (std::vector<std::string> { "IXML_VERSION", "NOTE", "SPEED", "HISTORY", "TAKE", "SCENE", "PROJECT", "BEXT", "STEINBERG" }));
    EXPECT_EQ (textOf (p.root->FirstChildElement ("IXML_VERSION")), "1.61");
    EXPECT_EQ (textOf (p.root->FirstChildElement ("NOTE")), "a note");
    EXPECT_EQ (textOf (p.root->FirstChildElement ("TAKE")), "3");
    EXPECT_EQ (childNames (p.root->FirstChildElement ("SPEED")), (std::vector<std::string> { "BIT_DEPTH", "DIGITIZER_SAMPLE_RATE" }));
    EXPECT_EQ (childNames (p.root->FirstChildElement ("HISTORY")), (std::vector<std::string> { "ORIGINAL_FILENAME" }));
    EXPECT_EQ (childNames (p.root->FirstChildElement ("BEXT")),
               (std::vector<std::string> { "BWF_ORIGINATOR", "BWF_ORIGINATOR_REFERENCE", "BWF_DESCRIPTION", "BWF_ORIGINATION_DATE", "BWF_ORIGINATION_TIME",
                                           "BWF_VERSION", "BWF_CODING_HISTORY" }));
    EXPECT_EQ (textOf (p.root->FirstChildElement ("BEXT")->FirstChildElement ("BWF_VERSION")), "1.0");

    auto* attrList = p.root->FirstChildElement ("STEINBERG")->FirstChildElement ("ATTR_LIST");
    ASSERT_NE (attrList, nullptr);
    const char* expectedAttributes[] = { "MediaLibrary",
                                         "MediaCategoryPost",
                                         "MusicalCategory",
                                         "MediaLibraryManufacturerName",
                                         "MediaCompany",
                                         "MediaArtist",
                                         "OriginalFilename",
                                         "MediaAlbum",
                                         "AudioCDName",
                                         "MusicalInstrument",
                                         "MediaRecordingLocation",
                                         "MediaGenre",
                                         "MusicalCharacter",
                                         "MediaRecordingMethod",
                                         "MediaComment",
                                         "MusicalTempo",
                                         "Url",
                                         "SoundID",
                                         "ReleaseDate" };
    // Walks the attributes alongside the expected names. The ASSERT_LT stops the test before it
    // could read past the 19 names, and the check after the loop catches a list that is too short.
    int i = 0;
    for (auto* attr = attrList->FirstChildElement(); attr != nullptr; attr = attr->NextSiblingElement(), ++i)
    {
        ASSERT_LT (i, 19);
        EXPECT_EQ (childNames (attr), (std::vector<std::string> { "TYPE", "NAME", "VALUE" }));
        EXPECT_EQ (textOf (attr->FirstChildElement ("TYPE")), "string");
        EXPECT_EQ (textOf (attr->FirstChildElement ("NAME")), expectedAttributes[i]);
        if (i == 0)
        {
            EXPECT_EQ (textOf (attr->FirstChildElement ("VALUE")), "Lib");
        }
        // The publisher property fills two attributes, MediaLibraryManufacturerName at index 3 and
        // MediaCompany at index 4.
        if (i == 3 || i == 4)
        {
            EXPECT_EQ (textOf (attr->FirstChildElement ("VALUE")), "Pub");
        }
    }
    EXPECT_EQ (i, 19);
    // The constructor alone does not create a track list. That takes a call to updateTrackList.
    EXPECT_EQ (p.root->FirstChildElement ("TRACK_LIST"), nullptr);
}

// The properties are set as numbers, one of them 64-bit, and must come out as plain digits without
// a decimal point or exponent.
TEST (iXMLCreator, NumbersAreWrittenAsDecimalText)
{
    VeskSound s;
    s.setProperty (SoundFields::bitDepth, 24);
    s.setProperty (SoundFields::sampleRate, (juce::int64) 96000);
    s.setProperty (SoundFields::bpm, 120);
    iXMLCreator creator (s, {});
    Parsed p (creator.resultXml);
    auto* speed = p.root->FirstChildElement ("SPEED");
    EXPECT_EQ (textOf (speed->FirstChildElement ("BIT_DEPTH")), "24");
    EXPECT_EQ (textOf (speed->FirstChildElement ("DIGITIZER_SAMPLE_RATE")), "96000");
    // Searches the whole text for the tempo, so it shows that the value was written but not under
    // which attribute name.
    EXPECT_TRUE (creator.resultXml.contains ("<VALUE>120</VALUE>")) << creator.resultXml;
}

// Merges into text that mixes known elements with ones the creator does not know. Unknown content
// must survive, known values must be updated, and missing elements must be added.
TEST (iXMLCreator, UnknownElementsKeepTheirPlace)
{
    const char* existing = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                           "<BWFXML><IXML_VERSION>1.5</IXML_VERSION><TAKE>7</TAKE><FILE_SET><TOTAL_FILES>2</TOTAL_FILES></FILE_SET>"
                           "<BEXT><BWF_VERSION>2</BWF_VERSION><VENDOR>x</VENDOR><BWF_DESCRIPTION>old</BWF_DESCRIPTION></BEXT>"
                           "<SYNC_POINT_LIST><SYNC_POINT_COUNT>0</SYNC_POINT_COUNT></SYNC_POINT_LIST>"
                           "<STEINBERG><ATTR_LIST><ATTR><NAME>Vendor</NAME><VALUE>v</VALUE></ATTR>"
                           "<ATTR><TYPE>string</TYPE><NAME>mediaalbum</NAME><VALUE>old</VALUE></ATTR></ATTR_LIST></STEINBERG>"
                           "</BWFXML>";
    VeskSound s;
    s.setProperty (SoundFields::take, "8");
    s.setProperty (SoundFields::bwavDescription, "new");
    s.setProperty (SoundFields::album, "Alb");
    iXMLCreator creator (s, existing);

    EXPECT_TRUE (creator.resultXml.startsWith ("<?xml")) << creator.resultXml;
    Parsed p (creator.resultXml);
    ASSERT_TRUE (p.ok);
    // The six elements already there keep their order, including FILE_SET and SYNC_POINT_LIST. The
    // five missing ones follow at the end, in the same relative order as in a fresh document.
    EXPECT_EQ (childNames (p.root), (std::vector<std::string> { "IXML_VERSION", "TAKE", "FILE_SET", "BEXT", "SYNC_POINT_LIST", "STEINBERG", "NOTE", "SPEED",
                                                                "HISTORY", "SCENE", "PROJECT" }));
    EXPECT_EQ (textOf (p.root->FirstChildElement ("TAKE")), "8");
    EXPECT_EQ (textOf (p.root->FirstChildElement ("IXML_VERSION")), "1.61");
    // Inside BEXT the rule is different: the known children are laid out again in their fixed
    // order behind VENDOR, even though BWF_VERSION stood before it in the old text.
    EXPECT_EQ (childNames (p.root->FirstChildElement ("BEXT")),
               (std::vector<std::string> { "VENDOR", "BWF_ORIGINATOR", "BWF_ORIGINATOR_REFERENCE", "BWF_DESCRIPTION", "BWF_ORIGINATION_DATE",
                                           "BWF_ORIGINATION_TIME", "BWF_VERSION", "BWF_CODING_HISTORY" }));
    EXPECT_EQ (textOf (p.root->FirstChildElement ("BEXT")->FirstChildElement ("BWF_DESCRIPTION")), "new");

    auto* attrList = p.root->FirstChildElement ("STEINBERG")->FirstChildElement ("ATTR_LIST");
    auto* first = attrList->FirstChildElement();
    EXPECT_EQ (textOf (first->FirstChildElement ("NAME")), "Vendor");
    EXPECT_EQ (textOf (first->FirstChildElement ("VALUE")), "v");
    // The existing album attribute (other capitals) is reused in place.
    auto* second = first->NextSiblingElement();
    // The match ignores case, and the old spelling "mediaalbum" is replaced by the creator's own.
    EXPECT_EQ (textOf (second->FirstChildElement ("NAME")), "MediaAlbum");
    EXPECT_EQ (textOf (second->FirstChildElement ("VALUE")), "Alb");
    int count = 0;
    for (auto* a = attrList->FirstChildElement(); a != nullptr; a = a->NextSiblingElement())
        ++count;
    // The 19 standard attributes plus Vendor. A result of 21 would mean that the album had been
    // added a second time.
    EXPECT_EQ (count, 20);
}

// The closing tag lacks its final bracket, so the text does not parse. It has to be passed on
// unchanged, since rebuilding it would lose the vendor's data.
TEST (iXMLCreator, UnparsableChunkIsLeftUntouched)
{
    const juce::String broken = "<BWFXML><NOTE>vendor data</BWFXML";
    VeskSound s;
    s.setProperty (SoundFields::notes, "n");
    iXMLCreator creator (s, broken);
    EXPECT_EQ (creator.resultXml, broken);
    // Later calls must not replace the text either. Both strings keep it, and reading the names
    // gives an empty result instead of failing.
    creator.updateChannelNames ("A,B");
    EXPECT_EQ (creator.resultXml, broken);
    EXPECT_EQ (creator.sourceXml, broken);
    EXPECT_EQ (creator.getChannelNamesString(), "");
}

// Text made only of white space counts as no chunk at all, unlike broken XML, so a complete
// document is built.
TEST (iXMLCreator, BlankChunkGetsAFreshDocument)
{
    iXMLCreator creator (VeskSound(), "  \n ");
    Parsed p (creator.resultXml);
    ASSERT_TRUE (p.ok);
    ASSERT_NE (p.root, nullptr);
    EXPECT_EQ (textOf (p.root->FirstChildElement ("IXML_VERSION")), "1.61");
}

TEST (iXMLCreator, TrackListWithoutOldList)
{
    iXMLCreator creator (VeskSound(), {});
    // One flag per source channel, true for those to keep. Here the first and third of three are
    // kept.
    creator.updateTrackList ({ true, false, true });
    Parsed p (creator.sourceXml);
    ASSERT_TRUE (p.ok);
    auto* list = p.root->FirstChildElement ("TRACK_LIST");
    ASSERT_NE (list, nullptr);
    EXPECT_EQ (textOf (list->FirstChildElement ("TRACK_COUNT")), "2");
    EXPECT_EQ (std::string (list->FirstChildElement()->Name()), "TRACK_COUNT");
    // With no old names, a track is named after its source channel. CHANNEL_INDEX keeps that
    // number, while INTERLEAVE_INDEX counts the kept tracks, so the third channel gets 3 and 2.
    EXPECT_EQ (tracks (p.root), (std::vector<std::vector<std::string>> { { "NAME=1", "INTERLEAVE_INDEX=1", "CHANNEL_INDEX=1" },
                                                                         { "NAME=3", "INTERLEAVE_INDEX=2", "CHANNEL_INDEX=3" } }));
    // The list comes after the elements written before it was built.
    EXPECT_EQ (childNames (p.root).back(), "STEINBERG");
}

// Here the kept tracks are taken from the old list: C is dropped, and L and R keep their names and
// the order of their children.
TEST (iXMLCreator, TrackListFromOldList)
{
    iXMLCreator creator (VeskSound(), threeTracks);
    creator.updateTrackList ({ true, false, true });
    Parsed p (creator.sourceXml);
    // Only the interleave position of R changes, from 3 to 2, because it is now the second track
    // in the file. Its CHANNEL_INDEX still says 3.
    EXPECT_EQ (tracks (p.root), (std::vector<std::vector<std::string>> { { "NAME=L", "CHANNEL_INDEX=1", "INTERLEAVE_INDEX=1" },
                                                                         { "NAME=R", "CHANNEL_INDEX=3", "INTERLEAVE_INDEX=2" } }));
    // The old list was the first child of the root and stays there, while the elements the creator
    // added come after it.
    EXPECT_EQ (childNames (p.root).front(), "TRACK_LIST");
    EXPECT_EQ (creator.getChannelNamesString(), "L,R");
}

TEST (iXMLCreator, ChannelNames)
{
    iXMLCreator creator (VeskSound(), threeTracks);
    // Puts the plain input back, so the names are changed in exactly this text and not in the
    // constructor's merged output.
    creator.sourceXml = threeTracks;
    // Spaces around a name are removed, and quotes protect a comma inside one. Only two names are
    // given for three tracks.
    creator.updateChannelNames (" Left , \"Ce,nter\" ");
    // A successful update copies the new text into resultXml as well, so both strings agree
    // afterwards.
    EXPECT_EQ (creator.resultXml, creator.sourceXml);
    // The third track keeps R because no name was given for it. The name with a comma is quoted
    // again, so the string can be split the same way later.
    EXPECT_EQ (creator.getChannelNamesString(), "Left,\"Ce,nter\",R");

    // Names beyond the number of tracks are ignored: d and e have no track to go to.
    creator.updateChannelNames ("a,b,c,d,e");
    EXPECT_EQ (creator.getChannelNamesString(), "a,b,c");
}

TEST (iXMLCreator, ChannelNamesInsertMissingName)
{
    iXMLCreator creator (VeskSound(), {});
    creator.sourceXml = "<BWFXML><TRACK_LIST><TRACK_COUNT>2</TRACK_COUNT><TRACK><INTERLEAVE_INDEX>1</INTERLEAVE_INDEX></TRACK>"
                        "<TRACK><INTERLEAVE_INDEX>2</INTERLEAVE_INDEX></TRACK></TRACK_LIST></BWFXML>";
    // A track without a NAME is reported by its INTERLEAVE_INDEX.
    EXPECT_EQ (creator.getChannelNamesString(), "1,2");
    creator.updateChannelNames ("X");
    Parsed p (creator.sourceXml);
    auto t = tracks (p.root);
    ASSERT_EQ (t.size(), 2u);
    // The missing NAME is inserted as the first child, ahead of the interleave index. The second
    // track gets no name and still reports its number.
    EXPECT_EQ (t[0].front(), "NAME=X");
    EXPECT_EQ (creator.getChannelNamesString(), "X,2");
}

// Sets sourceXml directly for each case, which shows that the names are read from the current text
// and not from something stored by the constructor.
TEST (iXMLCreator, ChannelNamesStringEdgeCases)
{
    // TRACK_COUNT must be present and above zero, or the tracks are ignored. It does not limit
    // them, though: the last case says 2 but lists three tracks, and the empty third one adds an
    // empty name, seen as the trailing comma.
    const std::pair<const char*, const char*> cases[] = {
        { "", "" },
        { "<BWFXML/>", "" },
        { "<BWFXML><TRACK_LIST><TRACK><NAME>A</NAME></TRACK></TRACK_LIST></BWFXML>", "" },
        { "<BWFXML><TRACK_LIST><TRACK_COUNT>0</TRACK_COUNT><TRACK><NAME>A</NAME></TRACK></TRACK_LIST></BWFXML>", "" },
        { "<BWFXML><TRACK_LIST><TRACK_COUNT>2</TRACK_COUNT><TRACK><NAME>A</NAME></TRACK>"
          "<TRACK><INTERLEAVE_INDEX>2</INTERLEAVE_INDEX></TRACK><TRACK/></TRACK_LIST></BWFXML>",
          "A,2," },
    };
    for (auto [xml, names] : cases)
    {
        iXMLCreator creator (VeskSound(), {});
        creator.sourceXml = xml;
        EXPECT_EQ (creator.getChannelNamesString(), juce::String (names)) << xml;
    }
}

TEST (iXMLCreator, ChannelNamesWithoutTrackListChangeNothing)
{
    iXMLCreator creator (VeskSound(), {});
    creator.sourceXml = "<BWFXML><NOTE>x</NOTE></BWFXML>";
    // A marker that no update would produce, so the final check proves that resultXml was not
    // assigned at all, not even with a copy of sourceXml.
    creator.resultXml = "unchanged";
    creator.updateChannelNames ("A");
    EXPECT_EQ (creator.sourceXml, "<BWFXML><NOTE>x</NOTE></BWFXML>");
    EXPECT_EQ (creator.resultXml, "unchanged");
}

// An existing root must be recognised in any capitals. Otherwise a second root would be added and
// the file's own content would be left out of the update.
TEST (iXMLCreator, TheExistingRootIsUsedWhateverItsCase)
{
    VeskSound s;
    s.setProperty (SoundFields::project, "New project");

    // Runs the same text under three spellings. The document is parsed directly here, because
    // Parsed finds only a root spelled "BWFXML".
    for (auto rootName : { "bwfxml", "BwfXml", "BWFXML" })
    {
        SCOPED_TRACE (rootName);
        const auto source = juce::String ("<?xml version=\"1.0\"?><") + rootName + "><PROJECT>Old</PROJECT><VENDOR_DATA>kept</VENDOR_DATA>"
                            + "<TRACK_LIST><TRACK_COUNT>2</TRACK_COUNT><TRACK><NAME>L</NAME><INTERLEAVE_INDEX>1</INTERLEAVE_INDEX></TRACK>"
                            + "<TRACK><NAME>R</NAME><INTERLEAVE_INDEX>2</INTERLEAVE_INDEX></TRACK></TRACK_LIST></" + rootName + ">";
        iXMLCreator creator (s, source);

        // One root, the file's own, holding the old content and the new fields.
        XMLDocument doc;
        ASSERT_EQ (doc.Parse (creator.resultXml.toRawUTF8()), tinyxml2::XML_SUCCESS);
        ASSERT_NE (doc.FirstChildElement(), nullptr);
        // Checks that the root has no sibling, since two top-level elements would not be
        // well-formed XML.
        EXPECT_EQ (doc.FirstChildElement()->NextSiblingElement(), nullptr);
        // The file's own spelling is kept, not changed to capitals.
        EXPECT_STREQ (doc.FirstChildElement()->Name(), rootName);
        EXPECT_EQ (textOf (doc.FirstChildElement()->FirstChildElement ("PROJECT")), "New project");
        EXPECT_EQ (textOf (doc.FirstChildElement()->FirstChildElement ("VENDOR_DATA")), "kept");

        // Starts again from the original text, so that reading and changing the names is also
        // tested directly under each spelling of the root.
        creator.sourceXml = source;
        EXPECT_EQ (creator.getChannelNamesString(), "L,R");
        creator.updateChannelNames ("Left,Right");
        EXPECT_EQ (creator.getChannelNamesString(), "Left,Right");
    }
}
