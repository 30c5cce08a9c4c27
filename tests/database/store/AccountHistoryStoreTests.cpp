// The last login and the search history in "misc" of the current database.

#include "CollectionStoreFixture.h"

using namespace orvanta::test;

namespace
{
// Checks the last login and the search history both in the database object and in the "misc"
// collection. Tests change the history through the object or write the stored value directly, and
// then compare the list in memory with the document. A value written directly is seen by the
// object only after loadSearchHistory.
class AccountHistoryTest : public CollectionStoreTest
{
protected:
    driver::Collection misc() { return current().collection ("misc"); }

    // Returns nothing when there is no document, which tests tell apart from a stored empty
    // string. A value of another type comes back as a marker text, so it fails the comparison.
    std::optional<juce::String> storedValue (const std::string& key)
    {
        auto found = misc().findOne (driver::DocumentBuilder().append ("key", key).build());
        if (! found.has_value())
            return std::nullopt;
        return juce::String ((*found)["value"].asStringOr ("<not a string>"));
    }

    void storeHistory (const juce::String& value)
    {
        // The last argument inserts the document when none exists yet, so this works before
        // anything was added and after a delete.
        misc().replaceOne (driver::DocumentBuilder().append ("key", "searchHistory").build(),
                           driver::DocumentBuilder().append ("key", "searchHistory").append ("value", value.toStdString()).build(), true);
    }

    void add (std::initializer_list<const char*> texts)
    {
        // Texts are added from left to right, so the last one given ends up first in the history.
        for (auto* t : texts)
            db->addToSearchHistory (t);
    }
};

juce::StringArray list (std::initializer_list<const char*> texts)
{
    juce::StringArray out;
    for (auto* t : texts)
        out.add (t);
    return out;
}
} // namespace

TEST_F (AccountHistoryTest, LastLoginIsOneDocumentHoldingTheLatestAddress)
{
    db->setLastLogin ("first@example.com");
    db->setLastLogin ("second@example.com");
    EXPECT_EQ (misc().countDocuments (driver::DocumentBuilder().append ("key", "lastLogin").build()), 1);
    EXPECT_EQ (storedValue ("lastLogin"), juce::String ("second@example.com"));
}

TEST_F (AccountHistoryTest, AddingMovesATextToTheFrontAndComparesCaseSensitively)
{
    // Adding c, b, a gives a, b, c. Adding "b" again moves it to the front without a second copy,
    // while "B" counts as a new text.
    add ({ "c", "b", "a" });
    ASSERT_EQ (db->getSearchHistory(), list ({ "a", "b", "c" }));
    db->addToSearchHistory ("b");
    EXPECT_EQ (db->getSearchHistory(), list ({ "b", "a", "c" }));
    db->addToSearchHistory ("B");
    EXPECT_EQ (db->getSearchHistory(), list ({ "B", "b", "a", "c" }));
    EXPECT_EQ (storedValue ("searchHistory"), juce::String ("B|b|a|c"));
}

TEST_F (AccountHistoryTest, TheHistoryKeepsTheFiveNewestEntries)
{
    // The sixth text pushes out "1", the oldest, in memory and in the stored value alike.
    add ({ "1", "2", "3", "4", "5", "6" });
    EXPECT_EQ (db->getSearchHistory(), list ({ "6", "5", "4", "3", "2" }));
    EXPECT_EQ (storedValue ("searchHistory"), juce::String ("6|5|4|3|2"));
}

TEST_F (AccountHistoryTest, AnEmptyTextChangesAndWritesNothing)
{
    db->addToSearchHistory ({});
    EXPECT_TRUE (db->getSearchHistory().isEmpty());
    EXPECT_FALSE (storedValue ("searchHistory").has_value());
}

TEST_F (AccountHistoryTest, LoadingSplitsTheStoredValue)
{
    struct Case
    {
        const char* stored;
        juce::StringArray loaded;
    };
    // An empty part between two separators is kept as an entry, seven entries load without
    // trimming, and a separator inside double quotes does not split. The quotes stay in the entry.
    const Case cases[] = {
        { "x|y||z", list ({ "x", "y", "", "z" }) },
        { "a|b|c|d|e|f|g", list ({ "a", "b", "c", "d", "e", "f", "g" }) },
        { "\"p|q\"|r", list ({ "\"p|q\"", "r" }) },
    };
    for (auto& c : cases)
    {
        storeHistory (c.stored);
        db->loadSearchHistory();
        EXPECT_EQ (db->getSearchHistory(), c.loaded) << c.stored;
    }

    // More than five loaded: the next add trims to five.
    storeHistory ("a|b|c|d|e|f|g");
    db->loadSearchHistory();
    // The new text makes eight entries, and the trim to five drops e, f and g as well as the
    // others beyond d.
    db->addToSearchHistory ("new");
    EXPECT_EQ (db->getSearchHistory(), list ({ "new", "a", "b", "c", "d" }));
}

TEST_F (AccountHistoryTest, AnEmptyOrMissingStoredValueLeavesTheHistoryAsItWas)
{
    add ({ "kept" });
    // The document is deleted behind the object's back, so only the list in memory still holds the
    // text.
    misc().deleteMany (driver::DocumentBuilder().append ("key", "searchHistory").build());
    db->loadSearchHistory();
    EXPECT_EQ (db->getSearchHistory(), list ({ "kept" }));

    storeHistory ("");
    db->loadSearchHistory();
    EXPECT_EQ (db->getSearchHistory(), list ({ "kept" }));
}

TEST_F (AccountHistoryTest, ATextWithASeparatorComesBackAsTwoEntries)
{
    // The text is one entry in memory but is stored without quotes, so the next load splits it at
    // the separator.
    db->addToSearchHistory ("door|slam");
    EXPECT_EQ (db->getSearchHistory(), list ({ "door|slam" }));
    db->loadSearchHistory();
    EXPECT_EQ (db->getSearchHistory(), list ({ "door", "slam" }));
}

TEST_F (AccountHistoryTest, ClearingEmptiesTheStoredValue)
{
    add ({ "a", "b" });
    db->clearSearchHistory();
    EXPECT_TRUE (db->getSearchHistory().isEmpty());
    // Clearing keeps the document and stores an empty string; a missing document would fail here.
    EXPECT_EQ (storedValue ("searchHistory"), juce::String());
}
