/*
 * Checks the collection record, a thin wrapper around a juce::ValueTree, and the JSON conversions
 * around it. Copies of a tree handle share one node, so the tests write through one wrapper and
 * read through another or through the raw tree. Parent links give a node its path, the path's hash
 * becomes its unique id, and adding a child records ids and hashes in the parent. The JSON tests
 * go from parsed text to tree or record and back, and compare exact strings, so property order
 * matters.
 */
#include "core/CollectionInfo.h"
#include "core/CollectionInfoFields.h"
#include "core/ValueTreeJson.h"

#include <gtest/gtest.h>

namespace
{
juce::StringArray propertyNames (const juce::ValueTree& t)
{
    juce::StringArray names;
    for (int i = 0; i < t.getNumProperties(); ++i)
        names.add (t.getPropertyName (i).toString());
    return names;
}

// Malformed text yields a void var and no error, so a slip in a test's JSON shows up only in the
// expectations that follow.
juce::var parse (const char* json) { return juce::JSON::parse (juce::String (json)); }

// ValueTree sends no message when a property is set to the value it already has, so the count
// covers real changes only.
struct CountingListener : juce::ValueTree::Listener
{
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { ++count; }
    int count = 0;
};

// A parentless node of the given id (no defaults, no normalisation).
juce::ValueTree node (const char* id)
{
    juce::ValueTree t (CollectionInfoFields::collections);
    t.setProperty (CollectionInfoFields::id, id, nullptr);
    return t;
}
} // namespace

TEST (CollectionInfo, NewRecordHasTheDefaultsInOrder)
{
    CollectionInfo c;
    // The names are joined in storage order, so adding, removing or moving a default breaks this
    // check. There are 19 of them, the number FindAndList expects as well.
    EXPECT_EQ (propertyNames (c.tree).joinIntoString (","), "id,name,description,url,imageUrl,iconUrl,source,access,clientId,children,icon,iconColor,"
                                                            "isHeading,readers,writers,admins,expanded,targeted,searched");
    EXPECT_FALSE (c.isValid());
    EXPECT_EQ (c.getAccess(), 4);
    EXPECT_EQ (c.getIcon(), "Collection_Stack");
    EXPECT_EQ (c.getIconColor(), "0x10000001");
    EXPECT_TRUE (c.isSearched());
    EXPECT_EQ (c.tree.getType().toString(), "collections");
    EXPECT_TRUE (c.tree["children"].isArray());
}

TEST (CollectionInfo, AbsentPropertiesReadAsDefaults)
{
    CollectionInfo c (juce::ValueTree ("collections"));
    EXPECT_EQ (c.getAccess(), 4);
    EXPECT_EQ (c.getIconColor(), "0x10000001");
    // The icon has no read-time default: a new record stores Collection_Stack, but a bare tree
    // reads as empty. Access, icon colour and searched do fall back to the values of a new record.
    EXPECT_EQ (c.getIcon(), "");
    EXPECT_TRUE (c.isSearched());
    EXPECT_EQ (c.getUniqueId(), 0);
    EXPECT_EQ (c.getVersion(), 0);
    EXPECT_FALSE (c.isShared());
    EXPECT_FALSE (c.hasWatchedPath());
    EXPECT_TRUE (c.getReaders (1).isEmpty());
    // A value that is not an array reads as an empty list.
    c.tree.setProperty ("readers", "not a list", nullptr);
    EXPECT_TRUE (c.getReaders (1).isEmpty());
    // A version held as text is converted when read.
    c.tree.setProperty ("version", "12", nullptr);
    EXPECT_EQ (c.getVersion(), 12);
}

TEST (CollectionInfo, UserLibIdAndWrapping)
{
    CollectionInfo c;
    const auto before = c.tree.getNumProperties();
    // An empty id is ignored: not even an empty property is added.
    c.setUserLibId ({});
    EXPECT_EQ (c.tree.getNumProperties(), before);
    c.setUserLibId ("x");
    EXPECT_EQ (c.tree["userLibId"].toString(), "x");
    // Setting userLibId on a new record sets its id as well.
    EXPECT_EQ (c.getId(), "x");
    EXPECT_FALSE (c.tree.hasProperty ("uniqueId")); // parentless

    auto raw = node ("x");
    // Wrapping works in the other direction too: it fills in userLibId from the id. The write is
    // visible through raw because both handles share the node.
    CollectionInfo wrapped (raw);
    EXPECT_EQ (raw["userLibId"].toString(), "x");

    CountingListener listener;
    raw.addListener (&listener);
    CollectionInfo again (raw);
    // A second wrap finds everything in place and must change nothing; otherwise merely looking at
    // a node would notify its listeners.
    EXPECT_EQ (listener.count, 0);
    raw.removeListener (&listener);
}

TEST (CollectionInfo, PathsAndHashes)
{
    EXPECT_EQ (CollectionInfo::hashPath (""), 0);
    // The literal pins the result, so a change of hash function would be noticed. The next line
    // ties it to juce's String hash, a signed 32-bit value that can be negative.
    EXPECT_EQ (CollectionInfo::hashPath ("abc|mongoRootCollection|"), -98812126);
    EXPECT_EQ (CollectionInfo::hashPath ("abc|mongoRootCollection|"), juce::String ("abc|mongoRootCollection|").hashCode());

    auto top = node ("mongoRootCollection");
    auto p = node ("p");
    auto n = node ("n");
    top.appendChild (p, nullptr);
    p.appendChild (n, nullptr);
    // The root itself has an empty path. For other nodes the path climbs from the node to the
    // root, with a bar after each id.
    EXPECT_EQ (CollectionInfo::getCollectionPathOf (top), "");
    EXPECT_EQ (CollectionInfo::getCollectionPathOf (n), "n|p|mongoRootCollection|");

    // This branch does not hang below the root, yet its path still ends with the root's id.
    auto s = node ("s");
    auto n2 = node ("n");
    s.appendChild (n2, nullptr);
    EXPECT_EQ (CollectionInfo::getCollectionPathOf (n2), "n|s|mongoRootCollection|");

    // A parent with a blank id is left out entirely, without leaving an empty segment between two
    // bars.
    auto blank = node ("");
    auto n3 = node ("n");
    blank.appendChild (n3, nullptr);
    EXPECT_EQ (CollectionInfo::getCollectionPathOf (n3), "n|mongoRootCollection|");

    CollectionInfo topInfo (top);
    auto child = node ("abc");
    top.appendChild (child, nullptr);
    EXPECT_EQ (CollectionInfo (child).getCollectionPath(), "abc|mongoRootCollection|");
    EXPECT_EQ (topInfo.getUniqueIdForChild ("abc"), -98812126);
    EXPECT_EQ (CollectionInfo (child).getUniqueId(), -98812126); // given on wrapping
    // 124 is the character code of the bar, and so the hash of a text holding just that bar. An
    // empty child id therefore does not give the hash of a path that ends in the root's id.
    EXPECT_EQ (topInfo.getUniqueIdForChild (""), 124);
}

TEST (CollectionInfo, UniqueIdUpdates)
{
    CollectionInfo parentless;
    parentless.setId ("solo");
    // Without a parent even a forced update returns 0 and stores nothing.
    EXPECT_EQ (parentless.updateUniqueId (true), 0);
    EXPECT_FALSE (parentless.tree.hasProperty ("uniqueId"));

    auto top = node ("mongoRootCollection");
    auto n = node ("n");
    top.appendChild (n, nullptr);
    n.setProperty ("uniqueId", (juce::int64) 77, nullptr);
    CollectionInfo info (n);
    // Wrapping gives an id only where none is present, so the preset 77 survives. Updating with
    // false keeps it too; only true recomputes it from the path.
    EXPECT_EQ (info.getUniqueId(), 77);
    EXPECT_EQ (info.updateUniqueId (false), 77);
    const auto expected = (juce::int64) juce::String ("n|mongoRootCollection|").hashCode();
    EXPECT_EQ (info.updateUniqueId (true), expected);
    EXPECT_EQ (info.getUniqueId(), expected);
}

TEST (CollectionInfo, AddChildKeepsBookkeeping)
{
    CollectionInfo top (node ("mongoRootCollection"));
    CollectionInfo a;
    a.setId ("a");
    // A placeholder that adding must replace: the id depends on the parent, so addChild recomputes
    // it from the new path.
    a.setUniqueId (5);
    CollectionInfo b;
    b.setId ("b");
    top.addChild (a);
    top.addChild (b);

    EXPECT_EQ (top.getChildIds().joinIntoString (","), "a,b");
    EXPECT_EQ (a.getUniqueId(), (juce::int64) juce::String ("a|mongoRootCollection|").hashCode());
    // This list runs parallel to the child ids, one entry per child in the same order, with each
    // hash held as signed decimal text.
    const auto hashes = getStringArrayProperty (top.tree, "childUniqueIds");
    ASSERT_EQ (hashes.size(), 2);
    EXPECT_EQ (hashes[0], juce::String (juce::String ("a|mongoRootCollection|").hashCode()));
    EXPECT_EQ (hashes[1], juce::String (juce::String ("b|mongoRootCollection|").hashCode()));
    for (const auto& h : hashes)
    {
        if (h.getLargeIntValue() < 0)
        {
            EXPECT_TRUE (h.startsWith ("-"));
        }
    }
    // Tree equality compares the shared node, so this proves that the parent is top itself and not
    // a copy.
    EXPECT_TRUE (a.getParent().tree == top.tree);
    EXPECT_FALSE (top.getParent().tree.isValid());
}

TEST (CollectionInfo, FindAndList)
{
    CollectionInfo top (node ("mongoRootCollection"));
    CollectionInfo a, b, c;
    a.setId ("a");
    b.setId ("b");
    c.setId ("c");
    top.addChild (a);
    a.addChild (b);
    top.addChild (c);

    EXPECT_TRUE (top.findDescendantById ("b").tree == b.tree);
    // The search includes the node it starts from.
    EXPECT_TRUE (top.findDescendantById ("mongoRootCollection").tree == top.tree);
    // Ids are case-sensitive. A miss returns a new record with the 19 defaults and no parent, so
    // callers must test isValid: anything written to that record never reaches the tree.
    auto missing = top.findDescendantById ("B");
    EXPECT_FALSE (missing.isValid());
    EXPECT_FALSE (missing.tree.getParent().isValid());
    EXPECT_EQ (missing.getAccess(), 4);
    EXPECT_EQ (missing.tree.getNumProperties(), 19);

    // Turning searched off hides a node but not what lies below it. The walk goes top, a, b, c;
    // top and a are skipped, which leaves b,c.
    top.setSearched (false);
    a.setSearched (false);
    juce::StringArray ids;
    for (const auto& info : top.getSelfAndDescendants())
        ids.add (info.getId());
    EXPECT_EQ (ids.joinIntoString (","), "b,c");
}

TEST (CollectionInfo, AccessorsAndMemberTypes)
{
    CollectionInfo c;
    // The second argument selects the list. Types 1 and 2 are kept apart for readers, writers with
    // type 0 go to the plain list, and admins with type 3 go to teamAdmins.
    c.setReaders ({ "u1" }, 1);
    c.setReaders ({ "t1" }, 2);
    c.setWriters ({ "u2" }, 0);
    c.setAdmins ({ "t3" }, 3);
    EXPECT_EQ (c.getReaders (1).joinIntoString (","), "u1");
    EXPECT_EQ (c.getReaders (2).joinIntoString (","), "t1");
    EXPECT_EQ (c.tree["writers"][0].toString(), "u2");
    EXPECT_EQ (c.tree["teamAdmins"][0].toString(), "t3");

    c.setWatchedPath ("/a/b");
    EXPECT_EQ (c.getIcon(), "Folder_Icon");
    // Clearing the path restores the usual icon, but hasWatchedPath stays true. It does not tell
    // an empty path from a set one.
    c.setWatchedPath ({});
    EXPECT_EQ (c.getIcon(), "Collection_Stack");
    EXPECT_TRUE (c.hasWatchedPath());

    c.setUserId ("system");
    EXPECT_TRUE (c.isSystemCollection());

    juce::NamedValueSet members;
    // A NamedValueSet keeps insertion order, so ids and names line up by index. The number 7 is
    // stored as text.
    members.set ("m1", "Ann");
    members.set ("m2", 7);
    c.setMembers (members);
    EXPECT_EQ (getStringArrayProperty (c.tree, "memberIds").joinIntoString (","), "m1,m2");
    EXPECT_EQ (getStringArrayProperty (c.tree, "memberNames").joinIntoString (","), "Ann,7");
}

TEST (CollectionInfo, UndoManagerRecordsSetters)
{
    juce::UndoManager undo;
    CollectionInfo c;
    c.undoManager = &undo;
    undo.beginNewTransaction();
    c.setName ("new");
    c.setUserId ("someone"); // not undoable
    undo.undo();
    EXPECT_EQ (c.getName(), "");
    EXPECT_EQ (c.getUserId(), "someone");
}

TEST (CollectionInfo, TriggerListenersAlwaysNotifies)
{
    CollectionInfo c;
    CountingListener listener;
    c.tree.addListener (&listener);
    c.triggerListeners();
    c.triggerListeners();
    // As equal values send no message, two notifications show that each call stored a different
    // text.
    EXPECT_EQ (listener.count, 2);
    EXPECT_EQ (c.tree["triggerListeners"].toString().length(), 32);
    c.tree.removeListener (&listener);
}

TEST (CollectionJson, ValueTreeFromJson)
{
    // For the type collections, the array of that name becomes child nodes. Other objects and
    // arrays, even arrays of mixed content such as tags, stay as property values.
    auto t = valueTreeFromJson (parse (R"({"id":"a","name":"A","collections":[{"id":"b"}],
                                             "members":{"u":"Ann"},"tags":[{"k":1},2]})"),
                                "collections");
    EXPECT_EQ (propertyNames (t).joinIntoString (","), "id,name,members,tags");
    ASSERT_EQ (t.getNumChildren(), 1);
    EXPECT_EQ (t.getChild (0).getType().toString(), "collections");
    EXPECT_EQ (t.getChild (0)["id"].toString(), "b");
    EXPECT_TRUE (t["members"].isObject());
    EXPECT_EQ (t["tags"].size(), 2);
    EXPECT_TRUE (t["tags"][0].isObject());

    // With the type share, members becomes a child node and is no longer a property.
    auto share = valueTreeFromJson (parse (R"({"id":"c","members":{"u":"Ann"}})"), "share");
    EXPECT_FALSE (share.hasProperty ("members"));
    ASSERT_EQ (share.getNumChildren(), 1);
    EXPECT_EQ (share.getChild (0).getType().toString(), "members");
    EXPECT_EQ (share.getChild (0)["u"].toString(), "Ann");

    // Input that is not an object gives an empty tree of the requested type. A collections value
    // that is an object instead of an array adds no children.
    EXPECT_EQ (valueTreeFromJson (parse ("[1,2]"), "collections").getNumProperties(), 0);
    EXPECT_EQ (valueTreeFromJson (juce::var ("text"), "collections").getType().toString(), "collections");
    EXPECT_EQ (valueTreeFromJson (parse (R"({"collections":{"id":"x"}})"), "collections").getNumChildren(), 0);
}

TEST (CollectionJson, JsonFromValueTree)
{
    auto top = node ("r");
    auto a = node ("a");
    a.setProperty ("name", "ignored", nullptr);
    a.appendChild (node ("b"), nullptr);
    top.appendChild (a, nullptr);
    top.appendChild (node ("c"), nullptr);

    // Only ids are written, so the name is dropped. The caller's key is used for the first level
    // of children and nodes for deeper ones; a node without children gets neither.
    EXPECT_EQ (juce::JSON::toString (jsonFromValueTree (top, "Tree"), true), R"({"id": "r", "Tree": [{"id": "a", "nodes": [{"id": "b"}]}, {"id": "c"}]})");
    EXPECT_EQ (juce::JSON::toString (jsonFromValueTree (juce::ValueTree ("collections"), "Tree"), true), R"({"id": ""})");
}

TEST (CollectionJson, RecordFromJsonRoundTrips)
{
    const auto json = parse (R"({"id":"a","name":"A","members":{"u1":"Ann","u2":"Bob"},"collections":[{"id":"b"}]})");
    CollectionInfo c (json);
    EXPECT_EQ (c.getId(), "a");
    EXPECT_EQ (c.getName(), "A");
    // Building from JSON adds no defaults, so absent properties stay absent in the tree and are
    // supplied only on reading.
    EXPECT_FALSE (c.tree.hasProperty ("access"));
    EXPECT_EQ (getStringArrayProperty (c.tree, "memberIds").joinIntoString (","), "u1,u2");
    EXPECT_EQ (getStringArrayProperty (c.tree, "memberNames").joinIntoString (","), "Ann,Bob");
    // The two member lists are derived from the members object and follow the properties taken
    // from the JSON.
    EXPECT_EQ (propertyNames (c.tree).joinIntoString (","), "id,name,members,memberIds,memberNames");
    EXPECT_EQ (juce::JSON::toString (jsonFromValueTree (c.tree, "Tree"), true), R"({"id": "a", "Tree": [{"id": "b"}]})");
}

TEST (CollectionJson, OperationJson)
{
    struct Case
    {
        const char* libraryId;
        const char* collectionId;
        const char* expected;
    };
    // All three entries carry LocalSound, but it is written only when the library id is empty. An
    // empty collection id is left out.
    const Case cases[] = {
        { "L", "C", R"({"action": "edit", "soundId": "s", "libraryId": "L", "collectionId": "C"})" },
        { "L", "", R"({"action": "edit", "soundId": "s", "libraryId": "L"})" },
        { "", "", R"({"action": "edit", "soundId": "s", "LocalSound": true})" },
    };
    for (const auto& c : cases)
    {
        juce::ValueTree entry ("history");
        entry.setProperty ("action", "edit", nullptr);
        entry.setProperty ("soundId", "s", nullptr);
        entry.setProperty ("libraryId", c.libraryId, nullptr);
        entry.setProperty ("collectionId", c.collectionId, nullptr);
        entry.setProperty ("LocalSound", true, nullptr);
        EXPECT_EQ (juce::JSON::toString (createCollectionOperationJson (entry), true), juce::String (c.expected));
    }

    // An entry without any properties counts as having no library id, so LocalSound is written,
    // here as null.
    EXPECT_EQ (juce::JSON::toString (createCollectionOperationJson (juce::ValueTree ("history")), true),
               R"({"action": "", "soundId": "", "LocalSound": null})");
}
