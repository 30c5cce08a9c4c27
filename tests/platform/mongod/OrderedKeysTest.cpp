// Equality lookups of an index's order keys while its latest writes are
// still unsorted: a field with few values (an owner, a flag) puts thousands
// of entries under each key, between many keys of their own.

#include "OrderedKeys.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace
{

using Model = std::map<std::string, std::multiset<int64_t>>;

void expectSame (const mongod::OrderedKeys& keys, const Model& model, const std::vector<std::string>& probes)
{
    for (const auto& key : probes)
    {
        const auto it = model.find (key);
        const std::multiset<int64_t> expected = it == model.end() ? std::multiset<int64_t>() : it->second;
        std::multiset<int64_t> found;
        keys.eachOf (key, [&found] (int64_t seq) { found.insert (seq); });
        EXPECT_EQ (found, expected) << "key " << key;
        EXPECT_EQ (keys.countOf (key), expected.size()) << "key " << key;
    }
}

TEST (OrderedKeysTest, EntriesUnderSharedAndOwnKeysAreFoundAndRemovedBeforeAndAfterTheMerge)
{
    mongod::OrderedKeys keys;
    Model model;
    std::mt19937 random (28);
    std::vector<std::string> probes { "system", "user-1", "flag", "own-7", "own-2999", "missing" };
    std::vector<std::pair<std::string, int64_t>> added;
    int64_t seq = 0;

    auto add = [&] (int count)
    {
        for (int i = 0; i < count; ++i, ++seq)
        {
            // Nine in ten entries share one of three keys.
            const auto pick = random() % 10;
            std::string key = pick < 6 ? "user-1" : pick < 8 ? "system" : pick < 9 ? "flag" : "own-" + std::to_string (seq);
            keys.add (key, seq);
            model[key].insert (seq);
            added.emplace_back (key, seq);
        }
    };
    auto removeSome = [&] (int count)
    {
        for (int i = 0; i < count && ! added.empty(); ++i)
        {
            const size_t at = random() % added.size();
            const auto [key, removed] = added[at];
            added[at] = added.back();
            added.pop_back();
            keys.remove (key, removed);
            model[key].erase (model[key].find (removed));
        }
    };

    // Below the size at which the unsorted entries are merged: looked up
    // there, then more written after the lookups, and some removed.
    add (3000);
    expectSame (keys, model, probes);
    add (500);
    removeSome (700);
    expectSame (keys, model, probes);

    // Past it: merged into the sorted list, with writes after the merge.
    add (6000);
    removeSome (1500);
    add (200);
    expectSame (keys, model, probes);
    EXPECT_EQ (keys.size(), added.size());
}

} // namespace
