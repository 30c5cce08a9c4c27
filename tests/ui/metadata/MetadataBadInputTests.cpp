// Texts a user may type or paste into a field of the file-info panel: very
// long, invalid UTF-8, and full of XML and JSON metacharacters. Each must
// reach the sound's database document and, written back, the file's iXML
// chunk as one and the same text.

#include "MetadataTestSupport.h"

#include "core/MakeValidUtf8.h"
#include "database/store/CollectionStoreFixture.h"
#include "library/metadata/iXMLReader.h"

#include <juce_audio_formats/juce_audio_formats.h>

using namespace orvanta::test;

namespace
{
// The first top-level chunk of a RIFF file with this code, as text.
juce::String riffChunkText (const juce::File& file, const char* code)
{
    // A file that cannot be read leaves the block empty; the loop's test, 12 + 8 <= 0, then fails
    // at once and the result is an empty string.
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    auto* bytes = static_cast<const char*> (data.getData());
    // The first chunk starts at byte 12, after the RIFF id, its four-byte size and the form type.
    // Testing pos + 8 keeps the reads of a chunk's id and length inside the buffer.
    for (size_t pos = 12; pos + 8 <= data.getSize();)
    {
        // The stored length counts the chunk's body without its eight-byte header, hence the
        // separate 8 in the sums below.
        const auto length = (size_t) juce::ByteOrder::littleEndianInt (bytes + pos + 4);
        if (std::string (bytes + pos, 4) == code)
        {
            // A length that runs past the end of the file is cut to the bytes present. The
            // subtraction cannot wrap, since the loop has already checked that eight bytes follow
            // pos.
            const auto size = juce::jmin (length, data.getSize() - pos - 8);
            std::string body (bytes + pos + 8, size);
            // Going by strlen ends the text at the first zero byte, so zero padding inside the
            // chunk is left out. The std::string adds a terminator for a body that has none.
            return juce::String::fromUTF8 (body.c_str(), (int) std::strlen (body.c_str()));
        }
        // Chunk bodies are padded to an even size: a length of 5 moves on by 8 + 5 + 1 = 14, a
        // length of 6 also by 14.
        pos += 8 + length + (length % 2);
    }
    return {};
}

juce::File writeWav (const juce::File& file)
{
    juce::WavAudioFormat wav;
    auto stream = file.createOutputStream();
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 48000.0, 1, 16, {}, 0));
    if (writer == nullptr)
        return {};
    // Once a writer exists it owns the stream, so letting go here prevents a second delete. On the
    // failed path above, the stream still belongs to this function.
    stream.release();
    juce::AudioBuffer<float> buffer (1, 4800);
    buffer.clear();
    // This is 0.1 s of silence. The writer is destroyed on return, which completes the file before
    // the caller opens it.
    writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    return file;
}

juce::String longText()
{
    juce::String text;
    const juce::String pieces[] = { "door ", "slam, ", juce::String (juce::CharPointer_UTF8 ("h\xc3\xa9las ")),
                                    juce::String (juce::CharPointer_UTF8 ("\xe6\xbc\xa2\xe5\xad\x97 ")) };
    // Lengths are in characters, not bytes. One round of the four pieces adds 5 + 6 + 6 + 3 = 20
    // characters, so 5,000 rounds give exactly 100,000, which take 125,000 bytes in UTF-8.
    for (int i = 0; text.length() < 100000; ++i)
        text << pieces[i % 4];
    return text.substring (0, 100000);
}

juce::String invalidUtf8()
{
    // A code point past U+10FFFF in four bytes, one in a five-byte form,
    // an overlong slash.
    const char bytes[] = "start \xf4\x90\x80\x80 mid \xf8\x88\x80\x80\x80 \xc0\xaf end";
    // The size is passed explicitly, less one for the literal's terminator.
    return juce::String::fromUTF8 (bytes, (int) sizeof (bytes) - 1);
}

class MetadataBadInputTest : public CollectionStoreTest
{
protected:
    static constexpr int descriptionColumn = 7;
};
} // namespace

TEST_F (MetadataBadInputTest, AnyTypedTextReachesTheDocumentAndTheFileAsOneText)
{
    struct Case
    {
        const char* what;
        juce::String typed;
    };
    const Case cases[] = {
        { "100,000 characters", longText() },
        { "invalid UTF-8", invalidUtf8() },
        { "XML and JSON metacharacters",
          "<BWFXML attr=\"x\">&amp; &lt;/NOTE> ]]> <![CDATA[x]]> <!-- c --> {\"key\": \"va\\\"lue\", [1, 2]} \\u0000 \\n ' & < > \t tab" },
    };

    FakeMetadataOwner owner;
    LookAndFeelCache lookAndFeels;
    const auto folder = makeTempFolder ("badinput");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A fresh id per case names the file and keys the record, so the lookup further down
        // cannot return an earlier case's document.
        const auto uuid = juce::Uuid().toString();
        const auto file = writeWav (folder.getChildFile (uuid + ".wav"));
        ASSERT_TRUE (file.existsAsFile());
        sounds().insertOne (driver::DocumentBuilder()
                                .append ("veskUUID", uuid.toStdString())
                                .append ("userId", "user1")
                                .append ("filePath", file.getFullPathName().toStdString())
                                .append ("description", "before")
                                .build());

        MetaDataComponent panel (*db, owner, lookAndFeels);
        panel.setSize (320, 900);
        panel.setSounds ({ localSound (uuid, { { SoundFields::filePath, file.getFullPathName() }, { SoundFields::description, "before" } }) });
        auto* row = panel.findEntryForColumn (descriptionColumn);
        ASSERT_NE (row, nullptr);
        panel.beginEditing (row);
        panel.getEditor().setText (c.typed, juce::sendNotification);
        // The expectation starts from what the editor holds, as the box may change a text on its
        // way in.
        const auto inBox = panel.getEditor().getText();
        panel.textEditorReturnKeyPressed (panel.getEditor());

        // What the panel stored: the text of the box, made valid UTF-8 where it was not.
        auto expected = inBox;
        makeValidUtf8 (expected, false);
        auto sound = panel.getSounds().front();
        EXPECT_EQ (sound.getProperty (SoundFields::description).toString(), expected);
        // For valid input the stricter check applies. Comparing with the box alone would miss a
        // change made by the box itself.
        if (juce::CharPointer_UTF8::isValidString (c.typed.toRawUTF8(), std::numeric_limits<int>::max()))
        {
            EXPECT_EQ (expected, c.typed) << "a valid text is stored unchanged";
        }

        const auto document = sounds().findOne (driver::DocumentBuilder().append ("veskUUID", uuid.toStdString()).build());
        ASSERT_TRUE (document.has_value());
        const auto stored = (*document)["description"].asStringOr ("<not a string>");
        EXPECT_EQ (juce::String::fromUTF8 (stored.data(), (int) stored.size()), expected) << "the database document";

        // The sound was fetched after the edit, so the file is written from the new description
        // rather than "before".
        ASSERT_TRUE (db->doMetadataReplacement (file, &sound, {}));
        const iXMLReader fromFile (riffChunkText (file, "iXML"));
        EXPECT_EQ (fromFile.tree.getProperty (SoundFields::description).toString(), expected) << "the file's iXML chunk";
    }
}
