/*
 * Checks how the "searched" flags of a collection tree become the filters and enabled sources of a
 * search query. Most tests use a panel that writes its scope into a search manager with three
 * sources, then read the manager back, while a counter takes the place of the real search. One
 * test calls the scope builder directly on a bare tree, and another measures the section drop-down
 * without a panel. Flags set in the tree reach the manager when the panel is told to update, so
 * each change is followed by such a call before the manager is read.
 */
#include "CollectionTreeFixtures.h"

#include "collections/ui/CollectionSearchScope.h"
#include "collections/ui/SearchAllDropDown.h"
#include "search/VeskSearchManager.h"

#include <gtest/gtest.h>

namespace orvanta::test
{
using namespace colltree;
namespace F = CollectionInfoFields;

namespace
{
juce::StringArray names (std::initializer_list<juce::String> list)
{
    juce::StringArray result;
    for (const auto& s : list)
        result.add (s);
    return result;
}

struct ScopePanel : PanelFixture
{
    // Sources are registered as local, cloud-source, other-cloud, and the tests expect the enabled
    // ids in that order. No collection of the standard tree belongs to other-cloud, so it shows
    // what happens to a source with nothing to search.
    ScopePanel()
    {
        for (auto id : { local, juce::String ("cloud-source"), juce::String ("other-cloud") })
        {
            auto* source = new VeskSearchSource();
            source->sourceId = id;
            manager.addSource (source);
        }
        panel.setSearchManager (&manager);
        panel.startSearch = [this] { ++searches; };
    }

    juce::StringArray enabledSources() const { return manager.getEnabledSourceIds(); }

    std::vector<SearchFilter> collectionFilters() const
    {
        std::vector<SearchFilter> result;
        for (const auto& f : manager.getQuery().filters)
            if (f.kind == SearchFilter::collections)
                result.push_back (f);
        return result;
    }

    VeskSearchManager manager;
    int searches = 0;
};
} // namespace

TEST (CollectionSearchScope, EverythingSearchedMeansNoFilterAndEverySource)
{
    ScopePanel f;
    f.panel.updateSearchFilters();
    EXPECT_TRUE (f.collectionFilters().empty());
    EXPECT_EQ (f.enabledSources(), names ({ local, juce::String ("cloud-source"), juce::String ("other-cloud") }));
    EXPECT_EQ (f.searches, 1);
}

TEST (CollectionSearchScope, OneExcludedGivesOneFilterPerSourceInTreeOrder)
{
    ScopePanel f;
    f.builder.find ("A1").setProperty (F::searched, false, nullptr);
    f.panel.updateSearchFilters();

    const auto filters = f.collectionFilters();
    ASSERT_EQ (filters.size(), 2u);
    EXPECT_EQ (filters[0].sourceId, "cloud-source") << "sources in byte order";
    EXPECT_EQ (filters[0].values, juce::StringArray ({ "B", "stc", "S1" }));
    EXPECT_EQ (filters[0].label, "Beta");
    EXPECT_EQ (filters[1].sourceId, local);
    // The local nodes in tree order are root, syc, sys-1, myc, A, A1, A2. A1 drops out as
    // unsearched, while B, stc and S1 went to the first filter because their source is
    // cloud-source.
    EXPECT_EQ (filters[1].values, names ({ CollectionIds::mongoRootCollection, juce::String ("syc"), juce::String ("sys-1"), juce::String ("myc"),
                                           juce::String ("A"), juce::String ("A2") }));
    EXPECT_EQ (filters[1].label, "root") << "the first searched collection of the source, the root included";
    EXPECT_EQ (filters[0].field, "collectionId");
    EXPECT_EQ (filters[1].id.length(), 32);
    EXPECT_EQ (f.enabledSources(), names ({ local, juce::String ("cloud-source") })) << "a source without searched collections is off";
}

TEST (CollectionSearchScope, ClearSearchLeavesNoFilterAndEverySourceOff)
{
    ScopePanel f;
    f.panel.clearSearch();
    EXPECT_TRUE (f.collectionFilters().empty());
    EXPECT_TRUE (f.enabledSources().isEmpty());
    EXPECT_TRUE (f.panel.getSearchAllButton().getToggleState());
}

TEST (CollectionSearchScope, AnEmptySourceAddsNoFilter)
{
    // The temporary builder dies at the end of this statement, but a ValueTree is a counted
    // handle, so the nodes live on through root.
    auto root = TreeBuilder::standard().root.tree;
    root.setProperty (F::source, "", nullptr);
    auto syc = root.getChildWithProperty (F::id, "syc");
    syc.setProperty (F::searched, false, nullptr);
    EXPECT_TRUE (CollectionSearchScope::makeScope (root).allSources) << "an unsearched heading is not excluded";
    // Child 0 of syc is sys-1, an ordinary collection, so its flag ends the all-sources case where
    // the heading's own flag did not.
    syc.getChild (0).setProperty (F::searched, false, nullptr);
    const auto scope = CollectionSearchScope::makeScope (root);
    EXPECT_FALSE (scope.allSources);
    EXPECT_EQ (scope.filters.size(), 2u);
    for (const auto& f : scope.filters)
        EXPECT_FALSE (f.values.contains (CollectionIds::mongoRootCollection));
    EXPECT_FALSE (scope.sources.contains (""));
}

TEST (CollectionSearchScope, UntickedSectionStaysUnsearchedThroughAll)
{
    ScopePanel f;
    auto& dropDown = f.panel.getSearchAllDropDown();
    ASSERT_EQ (dropDown.getNumSections(), 3);
    // Index 2 is the store section. No notification is sent, so it is applyEnabledSections that
    // carries the tick into the "searched" flag of S1.
    dropDown.getCheckbox (2)->setToggleState (false, juce::dontSendNotification);
    f.panel.applyEnabledSections();
    EXPECT_FALSE ((bool) f.builder.find ("S1").getProperty (F::searched, true));
    EXPECT_TRUE ((bool) f.builder.find ("A1").getProperty (F::searched, true));
    dropDown.getCheckbox (2)->setToggleState (true, juce::dontSendNotification);
    f.panel.applyEnabledSections();
    EXPECT_TRUE ((bool) f.builder.find ("S1").getProperty (F::searched, true));
}

TEST (CollectionSearchScope, DropDownSize)
{
    SearchAllDropDown dropDown;
    for (auto name : { "System Collections", "My Collections", "Store" })
        dropDown.addSection (name);
    dropDown.setSize (216, dropDown.getPreferredHeight());
    EXPECT_EQ (dropDown.getHeight(), 176);
    EXPECT_EQ (dropDown.getCheckbox (2)->getY(), 139);
    EXPECT_EQ (dropDown.getEnabledSections(), juce::StringArray ({ "System Collections", "My Collections", "Store" }));
    dropDown.clearSections();
    // Three sections give 176 and none gives 56, so the difference of 120 is 40 for each section.
    EXPECT_EQ (dropDown.getPreferredHeight(), 56);
}
} // namespace orvanta::test
