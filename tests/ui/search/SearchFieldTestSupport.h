#pragma once

// A search field in a parent component over a database connected to the
// stand-in server, whose sound documents carry the given search tokens.

#include "database/store/CollectionStoreFixture.h"
#include "ui/search/SearchField.h"

#include <vector>

namespace orvanta::test
{
class SearchFieldTest : public CollectionStoreTest
{
protected:
    void SetUp() override
    {
        CollectionStoreTest::SetUp();
        if (IsSkipped())
            return;
        field = std::make_unique<SearchField> (*db, nullptr);
        parent.setSize (400, 600);
        parent.addAndMakeVisible (*field);
        field->setBounds (10, 10, 300, 30);
        announced.owner = db.get();
        db->getAutocompleteResultsChanged().addChangeListener (&announced);
    }

    void TearDown() override
    {
        if (db != nullptr)
            db->getAutocompleteResultsChanged().removeChangeListener (&announced);
        field.reset();
        CollectionStoreTest::TearDown();
    }

    void addTokens (const juce::String& id, const juce::StringArray& tokens)
    {
        driver::DocumentBuilder b;
        b.append ("veskUUID", id.toStdString())
            .append ("userId", "user1")
            .append ("filePath", ("/s/" + id + ".wav").toStdString())
            .openArray ("searchableTokens");
        for (auto& t : tokens)
            b.push (t.toStdString());
        b.close();
        sounds().insertOne (b.build());
    }

    // Asks the database for the suggestions of a prefix and waits until the
    // field has heard of them.
    void suggest (const juce::String& prefix)
    {
        const auto before = announced.lists.size();
        db->requestAutocomplete (prefix);
        ASSERT_TRUE (pumpUntil ([&] { return announced.lists.size() > before && ! db->getAutocomplete().isBusy(); }, 10000)) << prefix;
    }

    // Every suggestion list the database announced, in order.
    struct Announced : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override { lists.push_back (owner->getAutocompleteResults()); }
        VeskDatabase* owner = nullptr;
        std::vector<juce::StringArray> lists;
    };

    juce::Component parent;
    std::unique_ptr<SearchField> field;
    Announced announced;
};
} // namespace orvanta::test
