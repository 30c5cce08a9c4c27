#include "library/metadata/BEXTReader.h"

#include "core/LowerCaseByCodePoint.h"
#include "core/SoundFields.h"

// The debug lines go to the debugger's channel only (DBG, debug builds): on
// this platform that channel is the terminal, and a scan of thousands of
// files would flood it.
BEXTReader::BEXTReader (const juce::StringPairArray& metadataValues)
    : values (metadataValues)
    , tree ("BEXT Tree")
{
    auto& keys = values.getAllKeys();
    auto& texts = values.getAllValues();

    for (int i = 0; i < keys.size(); ++i)
    {
        const auto& key = keys[i];
        const auto& value = texts[i];

        if (key == "bwav description")
        {
            tree.setProperty (SoundFields::bwavDescription, value, nullptr);
            tree.setProperty (SoundFields::description, value, nullptr);
            tree.setProperty (SoundFields::description_normalized, lowerCaseByCodePoint (value), nullptr);
        }
        else if (key == "bwav originator")
        {
            tree.setProperty (SoundFields::bwavOriginator, value, nullptr);
        }
        else if (key == "bwav originator ref")
        {
            tree.setProperty (SoundFields::bwavOriginatorRef, value, nullptr);
        }
        else if (key == "bwav origination date")
        {
            tree.setProperty (SoundFields::bwavOriginationDate, value, nullptr);
        }
        else if (key == "bwav origination time")
        {
            tree.setProperty (SoundFields::bwavOriginationTime, value, nullptr);
        }
        else if (key == "bwav coding history")
        {
            tree.setProperty (SoundFields::bwavCodingHistory, value, nullptr);
        }
        else if (key == "bwav time reference" || key == "ISFT" || key == "ICRD" || key == "MetaDataSource" || key == "ICOP")
        {
            DBG ("Unknown BEXT: " + key + ":" + value);
        }
        else if (key == "iXML")
        {
            // The iXML text is mapped by iXMLReader.
        }
        else
        {
            DBG ("Key: " + key + " Value: " + value);
        }
    }
}
