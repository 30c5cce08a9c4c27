#include "library/BroadcastWaveFields.h"

#include "core/SoundFields.h"
#include "library/iXMLCreator.h"

void prepareBroadcastWaveFields (VeskSound& sound)
{
    if (! sound.changed || ! sound.tree.isValid())
        return;

    sound.tree.setProperty (SoundFields::bwavDescription, sound.getProperty (SoundFields::description).toString(), nullptr);
    sound.tree.setProperty (SoundFields::bwavOriginator, "Orvanta", nullptr);
    sound.tree.setProperty (SoundFields::bwavOriginatorRef, juce::Uuid().toString(), nullptr);
    sound.tree.setProperty (SoundFields::bwavOriginationTime, juce::Time::getCurrentTime().formatted ("%H:%M:%S"), nullptr);

    iXMLCreator creator (sound, sound.getProperty (SoundFields::iXML).toString());
    const auto channelOrder = sound.getProperty (SoundFields::channelOrder).toString();
    if (channelOrder.isNotEmpty())
    {
        // Rename the tracks of the document just built, not of the old text:
        // otherwise the fields written above would be dropped again.
        creator.sourceXml = creator.resultXml;
        creator.updateChannelNames (channelOrder);
    }

    sound.tree.setProperty (SoundFields::iXML, creator.resultXml, nullptr);
}
