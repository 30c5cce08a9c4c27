#pragma once

// The file-info panel with a recording owner and a recording field writer,
// over a database object that needs no server.

#include "core/CollectionInfo.h"
#include "core/SoundFields.h"
#include "database/store/VeskDatabase.h"
#include "ui/look/LookAndFeelCache.h"
#include "ui/metadata/MetaDataComponent.h"

#include <utility>
#include <vector>

namespace orvanta::test
{
// The owner the main component will be: collections, the show-all switch
// and the add-image operation, as the test sets them.
class FakeMetadataOwner : public MetaDataComponent::Owner
{
public:
    QfnApiClient* getApiClient() override { return apiClient; }
    juce::Array<CollectionInfo> getAllCollections() override { return collections; }
    bool isShowingAllFields() override { return showAll; }
    void addImageToSelectedFiles (const juce::String& path) override { imagePaths.add (path); }

    QfnApiClient* apiClient = nullptr;
    juce::Array<CollectionInfo> collections;
    bool showAll = false;
    juce::StringArray imagePaths;
};

// One database write of the panel: the sound's id, the column and the value.
struct FieldWrite
{
    juce::String soundId;
    int columnId = 0;
    juce::String value;
};

// The panel, recording each field write before passing it on.
class RecordingMetaDataComponent : public MetaDataComponent
{
public:
    using MetaDataComponent::MetaDataComponent;

    std::vector<FieldWrite> writes;

protected:
    void writeField (VeskSound& sound, int columnId, const juce::String& value) override
    {
        writes.push_back ({ sound.getProperty (SoundFields::veskUUID).toString(), columnId, value });
        MetaDataComponent::writeField (sound, columnId, value);
    }
};

// Counts the change messages of a broadcaster while it exists.
class PanelChangeCounter : private juce::ChangeListener
{
public:
    PanelChangeCounter (juce::ChangeBroadcaster& source, int& counter)
        : broadcaster (source)
        , count (counter)
    {
        broadcaster.addChangeListener (this);
    }
    ~PanelChangeCounter() override { broadcaster.removeChangeListener (this); }

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }

    juce::ChangeBroadcaster& broadcaster;
    int& count;
};

inline VeskSound localSound (const juce::String& uuid, std::initializer_list<std::pair<juce::Identifier, juce::var>> fields = {})
{
    VeskSound s;
    s.tree.setProperty (SoundFields::veskUUID, uuid, nullptr);
    s.tree.setProperty (SoundFields::userId, "user1", nullptr);
    s.tree.setProperty (SoundFields::filePath, "/sounds/" + uuid + ".wav", nullptr);
    for (const auto& [field, value] : fields)
        s.tree.setProperty (field, value, nullptr);
    return s;
}
} // namespace orvanta::test
