/*
 * Checks how a sound's general fields are turned into Broadcast Wave fields and iXML before
 * writing. One sound must come through with nothing added; the other must have its missing fields
 * filled in, its existing ones kept and its track names replaced.
 */
#include "library/BroadcastWaveFields.h"

#include "core/SoundFields.h"

#include <gtest/gtest.h>

TEST (BroadcastWaveFields, BroadcastWaveFieldsOnlyWhenChanged)
{
    // The value goes straight into the tree, not through setProperty, and must still be the only
    // property afterwards.
    VeskSound untouched;
    untouched.tree.setProperty (SoundFields::description, "d", nullptr);
    prepareBroadcastWaveFields (untouched);
    EXPECT_EQ (untouched.tree.getNumProperties(), 1);

    VeskSound s;
    s.setProperty (SoundFields::description, "A door");
    s.setProperty (SoundFields::bwavCodingHistory, "A=PCM");
    s.setProperty (SoundFields::bwavOriginationDate, "2026-01-02");
    // Names the tracks in order: track 1 becomes L and track 2 becomes R.
    s.setProperty (SoundFields::channelOrder, "L, R");
    s.setProperty (SoundFields::iXML, "<BWFXML><TRACK_LIST><TRACK_COUNT>2</TRACK_COUNT><TRACK><NAME>1</NAME><INTERLEAVE_INDEX>1</INTERLEAVE_INDEX></TRACK>"
                                      "<TRACK><NAME>2</NAME><INTERLEAVE_INDEX>2</INTERLEAVE_INDEX></TRACK></TRACK_LIST></BWFXML>");
    prepareBroadcastWaveFields (s);

    EXPECT_EQ (s.getProperty (SoundFields::bwavDescription).toString(), "A door");
    EXPECT_EQ (s.getProperty (SoundFields::bwavOriginator).toString(), "Orvanta");
    const auto ref = s.getProperty (SoundFields::bwavOriginatorRef).toString();
    EXPECT_EQ (ref.length(), 32);
    EXPECT_TRUE (ref.containsOnly ("0123456789abcdef"));
    // In a UUID written without hyphens the version digit follows the first 8 + 4 digits, so it is
    // at index 12.
    EXPECT_EQ (ref[12], '4'); // version 4
    EXPECT_TRUE (s.getProperty (SoundFields::bwavOriginationTime).toString().matchesWildcard ("??:??:??", false));
    EXPECT_EQ (s.getProperty (SoundFields::bwavOriginationDate).toString(), "2026-01-02");
    EXPECT_EQ (s.getProperty (SoundFields::bwavCodingHistory).toString(), "A=PCM");

    const auto xml = s.getProperty (SoundFields::iXML).toString();
    EXPECT_TRUE (xml.contains ("<NAME>L</NAME>")) << xml;
    EXPECT_TRUE (xml.contains ("<NAME>R</NAME>")) << xml;
    EXPECT_TRUE (xml.contains ("<BWF_DESCRIPTION>A door</BWF_DESCRIPTION>")) << xml;
    EXPECT_TRUE (xml.contains ("<BWF_ORIGINATOR>Orvanta</BWF_ORIGINATOR>")) << xml;
}
