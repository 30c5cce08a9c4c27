#include "core/LowerCaseByCodePoint.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
juce::String bytes (const char* text) { return juce::String::fromUTF8 (text, (int) std::strlen (text)); }

std::string bytesOf (const juce::String& text) { return text.toRawUTF8(); }
} // namespace

TEST (LowerCaseByCodePoint, CapitalsOfEveryScriptMeetTheirLowerCaseForms)
{
    struct Case
    {
        const char* upper;
        const char* lower;
    };
    const Case cases[] = {
        { "Door SLAM.wav", "door slam.wav" },
        { "\xC3\x84RGER \xC3\x96L \xC3\x9C"
          "BER",
          "\xC3\xA4rger \xC3\xB6l \xC3\xBC"
          "ber" }, // ÄRGER ÖL ÜBER
        { "\xC3\x89T\xC3\x89 \xC3\x80 \xC3\x87"
          "A \xC5\x92UVRE",
          "\xC3\xA9t\xC3\xA9 \xC3\xA0 \xC3\xA7"
          "a \xC5\x93uvre" }, // ÉTÉ À ÇA ŒUVRE
        { "\xCE\x91\xCE\x98\xCE\x97\xCE\x9D\xCE\x91 \xCE\xA3\xCE\x9F\xCE\xA6\xCE\x99\xCE\x91",
          "\xCE\xB1\xCE\xB8\xCE\xB7\xCE\xBD\xCE\xB1 \xCF\x83\xCE\xBF\xCF\x86\xCE\xB9\xCE\xB1" }, // ΑΘΗΝΑ ΣΟΦΙΑ
        { "\xD0\x9C\xD0\x9E\xD0\xA1\xD0\x9A\xD0\x92\xD0\x90 \xD0\x81\xD0\x96",
          "\xD0\xBC\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0 \xD1\x91\xD0\xB6" }, // МОСКВА ЁЖ
        { "", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.upper);
        const auto lowered = lowerCaseByCodePoint (bytes (c.upper));
        EXPECT_EQ (bytesOf (lowered), c.lower);
        // Lower-case text is a fixed point, so a twin never changes twice.
        EXPECT_EQ (bytesOf (lowerCaseByCodePoint (bytes (c.lower))), c.lower);
        EXPECT_EQ (lowered.length(), bytes (c.upper).length()) << "one code point for one";
    }
}

TEST (LowerCaseByCodePoint, BytesOfNoValidSequenceAreKeptAndTheRestIsLowered)
{
    struct Case
    {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        { "AB\xFF"
          "CD",
          "ab\xFF"
          "cd" }, // a byte that never starts a sequence
        { "\xC3\x84\xE2\x82Z", "\xC3\xA4\xE2\x82z" }, // a sequence cut short between two letters
        { "X\xC3", "x\xC3" }, // cut short at the end
        { "\xED\xA0\x80Q", "\xED\xA0\x80q" }, // an encoded surrogate
        { "\xC0\xC1"
          "A",
          "\xC0\xC1"
          "a" }, // overlong lead bytes
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.in);
        EXPECT_EQ (bytesOf (lowerCaseByCodePoint (bytes (c.in))), c.out);
    }
}
