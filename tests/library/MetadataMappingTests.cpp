/*
 * Checks how metadata becomes fields and how pictures get into and out of ID3 tags. The first
 * tests feed BEXTReader a set of key and value pairs, or iXMLReader a document, and look up single
 * fields of the resulting tree by literal value. The picture tests build tags and WAV files in
 * memory or in a temporary folder, let createId3Chunk make a tag from a picture, and read frames
 * and picture back. embedAndReadBack carries a tag through a real file on the way, so those checks
 * cover the write as well as the tag.
 */
#include "ChunkFileBuilder.h"

#include "core/SoundFields.h"
#include "library/formats/WavAudioFormat.h"
#include "library/formats/WavAudioFormatReader.h"
#include "library/metadata/BEXTReader.h"
#include "library/metadata/Id3Metadata.h"
#include "library/metadata/iXMLReader.h"
#include "tests/support/TestSupport.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

using namespace chunktest;
using formats::ChunkCollection;

namespace
{
// Turns a four-character name into the number that chunk and frame ids are compared by; shorter
// names are padded with a space, as in "ID3 ".
int code (const char* text) { return ChunkCollection::makeCode (text); }

// A missing property and an empty one both come out as an empty text. Where the difference
// matters, ask hasProperty or getNumProperties instead.
juce::String prop (const juce::ValueTree& tree, const juce::Identifier& field) { return tree.getProperty (field).toString(); }

// TYPE is written each time because an ATTR without it sets no field, as one of the cases below
// shows.
juce::String attr (const char* name, const char* value)
{
    return juce::String ("<ATTR><TYPE>string</TYPE><NAME>") + name + "</NAME><VALUE>" + value + "</VALUE></ATTR>";
}
} // namespace

TEST (BEXTReaderMapping, MapsTheBroadcastWaveKeys)
{
    juce::StringPairArray values;
    values.set ("bwav description", "Heavy Door");
    values.set ("bwav originator", "Recorder");
    values.set ("bwav originator ref", "REF");
    values.set ("bwav origination date", "2025-10-16");
    values.set ("bwav origination time", "10:11:12");
    values.set ("bwav coding history", "A=PCM");
    values.set ("bwav time reference", "48000");
    values.set ("ISFT", "Tool");
    // This value, the time reference, ISFT and Other are given to the reader but must not become
    // fields; the count below checks that.
    values.set ("iXML", "<BWFXML/>");
    values.set ("Other", "x");

    BEXTReader reader (values);
    auto& t = reader.tree;
    EXPECT_EQ (t.getType().toString(), "BEXT Tree");
    EXPECT_EQ (prop (t, SoundFields::bwavDescription), "Heavy Door");
    EXPECT_EQ (prop (t, SoundFields::description), "Heavy Door");
    EXPECT_EQ (prop (t, SoundFields::description_normalized), "heavy door");
    EXPECT_EQ (prop (t, SoundFields::bwavOriginator), "Recorder");
    EXPECT_EQ (prop (t, SoundFields::bwavOriginatorRef), "REF");
    EXPECT_EQ (prop (t, SoundFields::bwavOriginationDate), "2025-10-16");
    EXPECT_EQ (prop (t, SoundFields::bwavOriginationTime), "10:11:12");
    EXPECT_EQ (prop (t, SoundFields::bwavCodingHistory), "A=PCM");
    // The description fills three fields and the originator, its reference, the date, the time and
    // the coding history one each: 3 + 5 = 8.
    EXPECT_EQ (t.getNumProperties(), 8);

    // The array itself ignores case and would find this key, yet the reader maps nothing: its keys
    // must match in case.
    juce::StringPairArray wrongCase (true);
    wrongCase.set ("BWAV DESCRIPTION", "x");
    EXPECT_EQ (BEXTReader (wrongCase).tree.getNumProperties(), 0);

    // An empty value still sets its property. The check uses hasProperty because prop would give
    // the same empty text either way.
    juce::StringPairArray empty;
    empty.set ("bwav originator", "");
    EXPECT_TRUE (BEXTReader (empty).tree.hasProperty (SoundFields::bwavOriginator));
}

TEST (BEXTReaderMapping, ReadsTheValuesOfARealFile)
{
    // The block starts as zeros, so each text written into it is ended by the zero after it. The
    // description begins at byte 0 and the originator at byte 256.
    juce::MemoryBlock bext (604, true);
    std::memcpy (bext.getData(), "Rain On Tin", 11);
    std::memcpy (static_cast<char*> (bext.getData()) + 256, "Field", 5);
    // The length 18 is passed because the text contains zeros, where a plain C string would stop:
    // 4 bytes of INFO, 4 of ICOP, 4 of size, 5 of text and 1 of padding. The size field holds 5,
    // without the padding.
    auto file = buildContainer ({ { "fmt ", formatBody (1, 1, 48000, 16) },
                                  { "bext", bext },
                                  { "LIST", bytes (std::string ("INFOICOP\x05\x00\x00\x00"
                                                                "(c) Q\0",
                                                                18)) },
                                  { "data", patternBytes (10, 1) } });
    formats::WavAudioFormat format;
    // The memory stream does not copy its data, so file must outlive the reader; being declared
    // earlier, it does. The reader takes over the stream, and the true has it deleted if opening
    // fails.
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (new juce::MemoryInputStream (file, false), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->metadataValues["ICOP"], "(c) Q");
    EXPECT_EQ (reader->metadataValues["MetaDataSource"], "WAV");
    // Nothing was written to the time reference, so its zero bytes read as the number 0 and not as
    // a missing value.
    EXPECT_EQ (reader->metadataValues["bwav time reference"], "0");

    // The same mapping as in the test above, now fed with what the WAV reader itself put into
    // metadataValues.
    BEXTReader mapped (reader->metadataValues);
    EXPECT_EQ (prop (mapped.tree, SoundFields::description_normalized), "rain on tin");
    EXPECT_EQ (prop (mapped.tree, SoundFields::bwavOriginator), "Field");
}

TEST (iXMLReaderMapping, ElementsAndTheirCaseRules)
{
    // The body goes inside the root element; an empty expected text means the field is absent or
    // empty.
    struct Case
    {
        juce::String body;
        juce::Identifier field;
        juce::String expected;
    };
    using namespace SoundFields;
    // BWF_ names match in any case here, but "note" is not NOTE and "mediaartist" is not
    // MediaArtist. Several names can lead to one field, as MediaAlbum and AudioCDName do to album.
    // When a field is set twice the later text in the document wins, even from a deeper element,
    // but an empty one does not erase what is there: First then Last gives "Last", First then
    // nothing keeps "First". Elements inside an ATTR are not read as fields of their own.
    const Case cases[] = {
        { "<BEXT><BWF_DESCRIPTION>Big Boom</BWF_DESCRIPTION></BEXT>", description, "Big Boom" },
        { "<BEXT><Bwf_Description>Big Boom</Bwf_Description></BEXT>", description_normalized, "big boom" },
        { "<BEXT><BWF_DESCRIPTION>Big Boom</BWF_DESCRIPTION></BEXT>", bwavDescription, "Big Boom" },
        { "<BEXT><BWF_ORIGINATION_DATE>2024-01-02</BWF_ORIGINATION_DATE></BEXT>", bwavOriginationDate, "2024-01-02" },
        { "<bwf_orig_date>2024</bwf_orig_date>", bwavOriginationDate, "2024" },
        { "<BEXT><BWF_ORIGINATOR_REFERENCE>R1</BWF_ORIGINATOR_REFERENCE></BEXT>", bwavOriginatorRef, "R1" },
        { "<BWF_ORIG_REF>R2</BWF_ORIG_REF>", bwavOriginatorRef, "R2" },
        { "<BEXT><BWF_ORIGINATOR>Me</BWF_ORIGINATOR></BEXT>", bwavOriginator, "Me" },
        { "<HISTORY><ORIGINAL_FILENAME>A.wav</ORIGINAL_FILENAME></HISTORY>", originalFilename_normalized, "a.wav" },
        { "<PROJECT>Film</PROJECT>", project, "Film" },
        { "<SCENE>12A</SCENE>", scene_normalized, "12a" },
        { juce::String::fromUTF8 ("<SCENE>ÄRGER ΣΚΗΝΗ МОСКВА</SCENE>"), scene_normalized, juce::String::fromUTF8 ("ärger σκηνη москва") },
        { "<TAKE>3</TAKE>", take, "3" },
        { "<NOTE>Loud</NOTE>", notes, "Loud" },
        { "<NOTES>Quiet</NOTES>", notes_normalized, "quiet" },
        { "<note>lower case is not NOTE</note>", notes, "" },
        { "<PROJECT></PROJECT>", project, "" },
        { "<STEINBERG><ATTR_LIST>" + attr ("MediaArtist", "Ann Lee") + "</ATTR_LIST></STEINBERG>", artist_normalized, "ann lee" },
        { "<STEINBERG><ATTR_LIST>" + attr ("mediaartist", "Ann") + "</ATTR_LIST></STEINBERG>", artist, "" },
        { attr ("MediaAlbum", "Alb"), album, "Alb" },
        { attr ("AudioCDName", "CD"), album, "CD" },
        { attr ("MusicalCategory", "Sub"), subcategory, "Sub" },
        { attr ("MediaCategoryPost", "Cat"), category, "Cat" },
        { attr ("MediaComment", "Com"), userComments, "Com" },
        { attr ("MediaLibraryName", "Lib"), library, "Lib" },
        { attr ("MediaLibrary", "Lib2"), library_normalized, "lib2" },
        { attr ("MediaRecordingLocation", "Loc"), location, "Loc" },
        { attr ("MediaCompany", "Pub"), publisher, "Pub" },
        { attr ("MediaLibraryManufacturerName", "Pub2"), publisher, "Pub2" },
        { attr ("MediaGenre", "Gen"), genre, "Gen" },
        { attr ("MusicalInstrument", "Key Words"), keywords_normalized, "key words" },
        { attr ("MediaRecordingMethod", "Mic"), microphone, "Mic" },
        { attr ("MusicalTempo", "120"), bpm, "120" },
        { attr ("MusicalCharacter", "Cm"), key_normalized, "cm" },
        { attr ("OriginalFilename", "O.wav"), originalFilename, "O.wav" },
        { attr ("Url", "http://x"), url, "http://x" },
        { attr ("SoundID", "S1"), soundID, "S1" },
        { attr ("ReleaseDate", "2020"), releaseDate, "2020" },
        { "<ATTR><NAME>MediaArtist</NAME><VALUE>No type</VALUE></ATTR>", artist, "" },
        { "<ATTR><TYPE>s</TYPE><NAME>X</NAME><VALUE>v</VALUE><PROJECT>inside ATTR</PROJECT></ATTR>", project, "" },
        { "<PROJECT>First</PROJECT><X><PROJECT>Last</PROJECT></X>", project, "Last" },
        { "<PROJECT>First</PROJECT><PROJECT></PROJECT>", project, "First" },
    };

    for (auto& c : cases)
    {
        iXMLReader reader ("<?xml version=\"1.0\"?><BWFXML>" + c.body + "</BWFXML>");
        EXPECT_EQ (prop (reader.tree, c.field), c.expected) << c.body;
    }

    // The release date is stored without a normalized twin, unlike fields such as artist or
    // library.
    EXPECT_FALSE (iXMLReader ("<BWFXML>" + attr ("ReleaseDate", "2020") + "</BWFXML>").tree.hasProperty ("releaseDate_normalized"));
    // A document without fields still gives a tree of the usual type, the same type createIXmlTree
    // gives, so callers can rely on the type alone.
    EXPECT_EQ (iXMLReader ("<BWFXML/>").tree.getType().toString(), "iXML Tree");
    EXPECT_EQ (createIXmlTree().getType().toString(), "iXML Tree");
    EXPECT_EQ (createIXmlTree().getNumProperties(), 0);
}

TEST (iXMLReaderMapping, TrackListGivesTheChannelOrder)
{
    // The list is the content of TRACK_LIST, and the expected text is the channel order it should
    // give.
    struct Case
    {
        const char* list;
        const char* expected;
    };
    // TRACK_COUNT sets the number of places and INTERLEAVE_INDEX, counted from 1, picks one. Count
    // 3 with names at 1 and 2 gives "L,R,", the last place staying empty. Two tracks at the same
    // place leave the later name, hence "B,". An index beyond the count is dropped, and a missing
    // or zero count gives no text. A huge count without tracks must give none either. Numbers are
    // read past leading white space and up to the first other character, so "\t2x" is 2.
    const Case cases[] = {
        { "<TRACK_COUNT>2</TRACK_COUNT><TRACK><NAME>R</NAME><INTERLEAVE_INDEX>2</INTERLEAVE_INDEX></TRACK>"
          "<TRACK><NAME>L</NAME><INTERLEAVE_INDEX>1</INTERLEAVE_INDEX></TRACK>",
          "L,R" },
        { "<TRACK_COUNT>3</TRACK_COUNT><TRACK><NAME>R</NAME><INTERLEAVE_INDEX>2</INTERLEAVE_INDEX></TRACK>"
          "<TRACK><NAME>L</NAME><INTERLEAVE_INDEX>1</INTERLEAVE_INDEX></TRACK>",
          "L,R," },
        { "<TRACK_COUNT>2</TRACK_COUNT><TRACK><NAME>A</NAME><INTERLEAVE_INDEX>1</INTERLEAVE_INDEX></TRACK>"
          "<TRACK><NAME>B</NAME><INTERLEAVE_INDEX>1</INTERLEAVE_INDEX></TRACK>",
          "B," },
        { "<TRACK_COUNT>1</TRACK_COUNT><TRACK><NAME>X</NAME><INTERLEAVE_INDEX>5</INTERLEAVE_INDEX></TRACK>", "" },
        { "<TRACK_COUNT>0</TRACK_COUNT><TRACK><NAME>X</NAME><INTERLEAVE_INDEX>1</INTERLEAVE_INDEX></TRACK>", "" },
        { "<TRACK><NAME>X</NAME><INTERLEAVE_INDEX>1</INTERLEAVE_INDEX></TRACK>", "" },
        { "<TRACK_COUNT>2000000000</TRACK_COUNT>", "" },
        { "<TRACK_COUNT> 2</TRACK_COUNT><TRACK><NAME>R</NAME><INTERLEAVE_INDEX>\t2x</INTERLEAVE_INDEX></TRACK>", ",R" },
        // Names as the texts they stand for: UTF-8, or bytes that are not
        // UTF-8 read as Windows-1252.
        { "<TRACK_COUNT>2</TRACK_COUNT><TRACK><NAME>\xce\xa3</NAME><INTERLEAVE_INDEX>1</INTERLEAVE_INDEX></TRACK>"
          "<TRACK><NAME>\xe9t\xe9</NAME><INTERLEAVE_INDEX>2</INTERLEAVE_INDEX></TRACK>",
          "\xce\xa3,\xc3\xa9t\xc3\xa9" },
    };

    for (auto& c : cases)
    {
        iXMLReader reader (juce::String::fromUTF8 ("<BWFXML><TRACK_LIST>") + juce::String::fromUTF8 (c.list) + "</TRACK_LIST></BWFXML>");
        EXPECT_EQ (prop (reader.tree, SoundFields::channelOrder), juce::String::fromUTF8 (c.expected)) << c.list;
    }

    // Many tracks, named at some positions only: the names in position
    // order, an empty one for every position without a name.
    for (int count : { 16, 17, 40 })
    {
        juce::String list ("<TRACK_COUNT>" + juce::String (count) + "</TRACK_COUNT>");
        juce::StringArray expected;

        // Positions 1, 4, 7 and so on get a name. Counts 16 and 40 therefore end with a named
        // place, while 17 ends with an empty one and so with a comma.
        for (int position = 1; position <= count; ++position)
            expected.add (position % 3 == 1 ? "T" + juce::String (position) : juce::String());

        // The tracks are written from the last position to the first, so names merely collected in
        // document order would come out reversed and fail.
        for (int position = count; position >= 1; --position)
            if (expected[position - 1].isNotEmpty())
                list << "<TRACK><NAME>" << expected[position - 1] << "</NAME><INTERLEAVE_INDEX>" << position << "</INTERLEAVE_INDEX></TRACK>";

        iXMLReader reader ("<BWFXML><TRACK_LIST>" + list + "</TRACK_LIST></BWFXML>");
        EXPECT_EQ (prop (reader.tree, SoundFields::channelOrder), expected.joinIntoString (",")) << count;
    }
}

TEST (iXMLReaderMapping, TheRootIsReadWhateverTheCaseOfItsName)
{
    // The mixed spelling matters as well as the two plain ones: it passes only if the comparison
    // ignores case letter by letter.
    for (auto rootName : { "bwfxml", "BwfXml", "BWFXML" })
    {
        iXMLReader reader (juce::String ("<") + rootName + "><PROJECT>P</PROJECT></" + rootName + ">");
        EXPECT_EQ (reader.tree.getProperty (SoundFields::project).toString(), "P") << rootName;
    }
}

TEST (iXMLReaderMapping, GarbageGivesAnEmptyTree)
{
    // Malformed text gives no fields at all, not those read before the error: the document with a
    // complete root followed by a second, unclosed one yields nothing. A well-formed document with
    // another root yields nothing either.
    const char* texts[] = {
        "", "not xml", "<BWFXML><PROJECT>unclosed", "<OTHER><PROJECT>x</PROJECT></OTHER>", "<BWFXML><PROJECT>a</PROJECT></BWFXML><BWFXML>", "\xff\xfe\x00<"
    };

    for (auto* text : texts)
        EXPECT_EQ (iXMLReader (juce::String::fromUTF8 (text)).tree.getNumProperties(), 0) << text;

    // Deep nesting does not exhaust the stack.
    juce::String deep;

    // The tags are never closed, so the document is malformed and contains no mapped element; what
    // counts is that the reader returns.
    for (int i = 0; i < 5000; ++i)
        deep << "<a>";

    EXPECT_EQ (iXMLReader ("<BWFXML>" + deep + "</BWFXML>").tree.getNumProperties(), 0);
}

namespace
{
// Writes a 4 by 3 PNG with one red pixel, whatever extension the name has, so a test can pair PNG
// bytes with another name.
juce::File makePicture (const juce::File& folder, const juce::String& name)
{
    juce::Image image (juce::Image::RGB, 4, 3, true);
    image.setPixelAt (1, 1, juce::Colours::red);
    auto file = folder.getChildFile (name);
    // FileOutputStream appends to a file that exists, so an older one has to go first.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
    return file;
}

// Builds a tag byte by byte: a 10-byte header, then for each frame its name, size, two flag bytes
// and data, then the padding. Version and flags are free, so tests can make tags the reader must
// refuse.
juce::MemoryBlock tagWith (int majorVersion, int flags, const std::vector<std::pair<std::string, juce::MemoryBlock>>& frames, size_t padding = 0)
{
    juce::MemoryOutputStream body;

    for (auto& f : frames)
    {
        // Exactly four bytes are taken, so a frame's name needs at least four characters.
        body.write (f.first.data(), 4);
        // A frame's size is a plain big-endian number that leaves out the 10 bytes of the frame's
        // own header.
        body.writeIntBigEndian ((int) f.second.getSize());
        body.writeShort (0);
        body << f.second;
    }

    // The padding lies inside the tag and counts towards the size in its header.
    body.writeRepeatedByte (0, padding);
    juce::MemoryOutputStream tag;
    tag.write ("ID3", 3);
    tag.writeByte ((char) majorVersion);
    tag.writeByte (0);
    tag.writeByte ((char) flags);
    auto size = body.getDataSize();

    // The tag's size is stored as four bytes of seven bits each, highest first, with the top bit
    // clear. A body of 300 bytes gives 0, 0, 2, 44, as 2 * 128 + 44 = 300.
    for (int shift = 21; shift >= 0; shift -= 7)
        tag.writeByte ((char) ((size >> shift) & 0x7f));

    tag << body.getMemoryBlock();
    return tag.getMemoryBlock();
}

// An empty tag leaves the ID3 chunk out altogether, which gives a file without a tag rather than
// one with an empty chunk.
juce::File wavWith (const juce::File& file, const juce::MemoryBlock& tag)
{
    std::vector<Chunk> chunks { { "fmt ", formatBody (1, 1, 48000, 16) }, { "data", patternBytes (20, 1) } };

    if (! tag.isEmpty())
        chunks.push_back ({ "ID3 ", tag });

    return writeFile (file, buildContainer (chunks));
}

// Embeds the picture into the WAV through the same steps as the store's
// metadata write, then reads the tag back out of the file.
juce::MemoryBlock embedAndReadBack (const juce::File& wav, const juce::File& picture)
{
    // The WAV's path is passed so that the frames of its present tag can be carried into the new
    // one.
    auto body = formats::createId3Chunk (picture.getFullPathName(), wav.getFullPathName());

    if (body.isEmpty())
        return {};

    formats::WavAudioFormat format;
    {
        // The inner block destroys this reader, and with it its stream, before the file is opened
        // again below.
        std::unique_ptr<juce::AudioFormatReader> plain (format.createReaderFor (wav.createInputStream().release(), true));
        auto* reader = dynamic_cast<formats::WavAudioFormatReader*> (plain.get());
        reader->rescanChunks (false);
        // The chunk's data is replaced as a whole, so body must already hold the old frames that
        // are to stay.
        reader->metadataChunks.getOrCreate (code ("ID3 "))->data = body;

        // The chunks belong to the reader, which therefore has to live through this call. A failed
        // write returns an empty block, which the callers' checks on the tag then catch.
        if (! format.replaceMetadata (wav, {}, &reader->metadataChunks))
            return {};
    }

    // A new reader, so that the tag comes from the file on disk and not from the collection
    // changed in memory.
    std::unique_ptr<juce::AudioFormatReader> plain (format.createReaderFor (wav.createInputStream().release(), true));
    auto* reader = dynamic_cast<formats::WavAudioFormatReader*> (plain.get());
    reader->rescanChunks (true);
    return reader->id3Data;
}
} // namespace

TEST (Id3Pictures, EmbedIntoAFileWithoutATagAndExtractByteIdentical)
{
    auto folder = orvanta::test::makeTempFolder ("id3");
    auto picture = makePicture (folder, "cover.png");
    auto wav = wavWith (folder.getChildFile ("plain.wav"), {});

    auto tag = embedAndReadBack (wav, picture);
    ASSERT_FALSE (tag.isEmpty());

    ChunkCollection frames;
    ASSERT_TRUE (formats::readId3FramesFromData (tag, frames));
    // The file had no tag before, so the picture is the only frame.
    ASSERT_EQ (frames.chunks.size(), 1);
    EXPECT_EQ (frames.chunks[0]->id, code ("APIC"));
    auto* apic = static_cast<const char*> (frames.chunks[0]->data.getData());
    // The frame's first byte is the text encoding; the MIME type follows and ends with a zero,
    // which this comparison relies on.
    EXPECT_STREQ (apic + 1, "image/png");

    auto out = folder.getChildFile ("out.png");
    ASSERT_TRUE (formats::extractId3Picture (tag, out.getFullPathName()));
    juce::MemoryBlock original, extracted;
    picture.loadFileAsData (original);
    out.loadFileAsData (extracted);
    // The tag holds the picture file's own bytes, so equality holds byte for byte and not just for
    // the pixels.
    EXPECT_EQ (extracted, original);

    ChunkCollection fromFile;
    EXPECT_TRUE (formats::readId3Frames (wav, fromFile));
}

TEST (Id3Pictures, AVersion23TagKeepsItsOtherFramesAndTheApicPlace)
{
    auto folder = orvanta::test::makeTempFolder ("id3");
    auto picture = makePicture (folder, "cover.PNG");
    auto title = bytes (std::string ("\0Title", 6));
    // The length is given because of the zeros inside: encoding 1, type 10 and its zero 1, picture
    // kind 1, empty description 1, data 8, which makes 22.
    auto oldPicture = bytes (std::string ("\0image/jpeg\0\x03\0JPEGDATA", 22));
    auto comment = bytes (std::string ("\0eng\0Hi", 7));
    auto comment2 = bytes (std::string ("\0eng\0Ho", 7));
    auto wav = wavWith (folder.getChildFile ("tagged.wav"),
                        tagWith (3, 0, { { "TIT2", title }, { "APIC", oldPicture }, { "COMM", comment }, { "COMM", comment2 } }, 32));

    auto tag = embedAndReadBack (wav, picture);
    ChunkCollection frames;
    ASSERT_TRUE (formats::readId3FramesFromData (tag, frames));
    // Still four frames: the new picture takes the old one's place at index 1 instead of being
    // added at the end, and the 32 bytes of padding are not read as a frame.
    ASSERT_EQ (frames.chunks.size(), 4);
    EXPECT_EQ (frames.chunks[0]->id, code ("TIT2"));
    EXPECT_EQ (frames.chunks[0]->data, title);
    EXPECT_EQ (frames.chunks[1]->id, code ("APIC"));
    EXPECT_STREQ (static_cast<const char*> (frames.chunks[1]->data.getData()) + 1, "image/jpeg"); // ".PNG" is not ".png"
    EXPECT_EQ (frames.chunks[2]->data, comment);
    EXPECT_EQ (frames.chunks[3]->data, comment2); // repeated frames are all kept

    auto out = folder.getChildFile ("out.png");
    ASSERT_TRUE (formats::extractId3Picture (tag, out.getFullPathName()));
    juce::MemoryBlock original, extracted;
    picture.loadFileAsData (original);
    out.loadFileAsData (extracted);
    // The type text is the same in the old and the new picture frame, so this comparison is what
    // proves the picture was replaced.
    EXPECT_EQ (extracted, original);
}

TEST (Id3Pictures, OtherTagVersionsAreNotCarriedOver)
{
    auto folder = orvanta::test::makeTempFolder ("id3");
    auto picture = makePicture (folder, "c.png");
    struct Case
    {
        int version;
        int flags;
    };
    // Versions 4 and 2 without flags, then version 3 with one header flag set at a time. The test
    // above covers version 3 without flags, whose frames are kept.
    const Case cases[] = { { 4, 0 }, { 2, 0 }, { 3, 0x80 }, { 3, 0x40 } };

    for (auto& c : cases)
    {
        auto wav = wavWith (folder.getChildFile ("v.wav"), tagWith (c.version, c.flags, { { "TIT2", bytes ("XTitle") } }));
        ChunkCollection existing;
        // The refusal also leaves the collection empty, so a caller cannot pick up half a tag.
        EXPECT_FALSE (formats::readId3Frames (wav, existing)) << c.version;
        EXPECT_TRUE (existing.chunks.isEmpty());

        auto body = formats::createId3Chunk (picture.getFullPathName(), wav.getFullPathName());
        ChunkCollection frames;
        ASSERT_TRUE (formats::readId3FramesFromData (body, frames));
        // TIT2 is gone and only the new picture remains: an unreadable tag does not stop the
        // embedding, but its frames are lost.
        ASSERT_EQ (frames.chunks.size(), 1) << c.version << " " << c.flags;
        EXPECT_EQ (frames.chunks[0]->id, code ("APIC"));
    }
}

TEST (Id3Pictures, NoPictureGivesFalseAndNoFile)
{
    auto folder = orvanta::test::makeTempFolder ("id3");
    auto out = folder.getChildFile ("out.jpg");
    // Old content stands at the target path, so the check after the call shows that a failed
    // extraction removes it and leaves no outdated picture behind.
    out.replaceWithText ("stale");

    EXPECT_FALSE (formats::extractId3Picture (tagWith (3, 0, { { "TIT2", bytes ("XTitle") } }), out.getFullPathName()));
    EXPECT_FALSE (out.exists());
    EXPECT_FALSE (formats::extractId3Picture ({}, out.getFullPathName()));
    // The frame has the right name but no zero byte, so the end of its type text is never found
    // and there is no picture to take.
    EXPECT_FALSE (formats::extractId3Picture (tagWith (3, 0, { { "APIC", bytes ("no terminators") } }), out.getFullPathName()));
    EXPECT_FALSE (out.exists());

    // No picture file, or one that is not an image: no chunk.
    EXPECT_TRUE (formats::createId3Chunk ({}, {}).isEmpty());
    EXPECT_TRUE (formats::createId3Chunk (folder.getChildFile ("none.png").getFullPathName(), {}).isEmpty());
    // The name says PNG and the content is plain text: the content decides whether a chunk is
    // made.
    auto notImage = folder.getChildFile ("text.png");
    notImage.replaceWithText ("hello");
    EXPECT_TRUE (formats::createId3Chunk (notImage.getFullPathName(), {}).isEmpty());
}

TEST (Id3Pictures, SixteenBitDescriptionsAndFrameOverruns)
{
    auto folder = orvanta::test::makeTempFolder ("id3");
    // Encoding 1 (UTF-16 with BOM): the description ends with two zero bytes.
    auto frame = bytes (std::string ("\x01image/png\0\x03\xff\xfe"
                                     "D\0\0\0PIXELS",
                                     24));
    auto out = folder.getChildFile ("p.bin");
    ASSERT_TRUE (formats::extractId3Picture (tagWith (3, 0, { { "APIC", frame } }), out.getFullPathName()));
    // The description is the pair D 0 followed by the pair 0 0, so its end must be sought two
    // bytes at a time. Stopping at the first two zeros in a row would leave a zero in front of
    // PIXELS.
    EXPECT_EQ (out.loadFileAsString(), "PIXELS");

    // A frame claiming more than the tag holds stops the read.
    auto tag = tagWith (3, 0, { { "TIT2", bytes ("XTitle") } });
    // Skips the 10-byte tag header and reaches the lowest byte of the first frame's size, at
    // offset 7 after the four name bytes. The size goes from 6 to 127, far beyond the end of the
    // tag.
    static_cast<juce::uint8*> (tag.getData())[10 + 7] = 0x7f;
    ChunkCollection frames;
    EXPECT_FALSE (formats::readId3FramesFromData (tag, frames));
}
