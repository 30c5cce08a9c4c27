/*
 * Declares the names under which collection and source nodes store their properties, the request
 * keys beside them, and the access levels. CollectionInfo uses the same names to read the
 * service's JSON and to write edit requests, so changing a string breaks the match with nodes and
 * JSON that already use it. Names are Identifiers, which compare by pointer into JUCE's string
 * pool; plain text values are juce::String.
 */
#pragma once

#include <juce_data_structures/juce_data_structures.h>

// Property names of the collection nodes and the vocabulary around them.
namespace CollectionInfoFields
{
// The signed-in user's (or a team's) rights on a collection.
enum AccessPermission : int
{
    // CollectionInfo stores these numbers as plain ints in "access", so renumbering would change
    // what existing nodes mean.
    Deny = 0,
    Viewer = 1,
    Editor = 2,
    Admin = 3,
    Owner = 4
};

inline const juce::Identifier collections { "collections" }; // node type

inline const juce::Identifier id { "id" };
inline const juce::Identifier name { "name" };
inline const juce::Identifier description { "description" };
inline const juce::Identifier url { "url" };
inline const juce::Identifier imageUrl { "imageUrl" };
inline const juce::Identifier iconUrl { "iconUrl" };
inline const juce::Identifier source { "source" };
inline const juce::Identifier access { "access" };
inline const juce::Identifier clientId { "clientId" };
// Ids of the child collections as an array, beside the child nodes themselves.
inline const juce::Identifier children { "children" };
inline const juce::Identifier icon { "icon" };
inline const juce::Identifier iconColor { "iconColor" };
inline const juce::Identifier isHeading { "isHeading" };
inline const juce::Identifier readers { "readers" };
inline const juce::Identifier writers { "writers" };
inline const juce::Identifier admins { "admins" };
inline const juce::Identifier expanded { "expanded" };
inline const juce::Identifier targeted { "targeted" };
inline const juce::Identifier searched { "searched" };
// Written together with "id" by setUserLibId, with the same value.
inline const juce::Identifier userLibId { "userLibId" };
// The path hash widened to 64 bits, so it can be negative; 0 or missing means not computed.
inline const juce::Identifier uniqueId { "uniqueId" };
inline const juce::Identifier childUniqueIds { "childUniqueIds" };
inline const juce::Identifier teamReaders { "teamReaders" };
inline const juce::Identifier teamWriters { "teamWriters" };
inline const juce::Identifier teamAdmins { "teamAdmins" };
inline const juce::Identifier teamAccess { "teamAccess" };
inline const juce::Identifier version { "version" };
inline const juce::Identifier syncState { "syncState" };
inline const juce::Identifier isShared { "isShared" };
inline const juce::Identifier userId { "userId" };
inline const juce::Identifier watchedPath { "watchedPath" };
// Ids and names are two lists matched by position, split from the "members" object.
inline const juce::Identifier memberIds { "memberIds" };
inline const juce::Identifier memberNames { "memberNames" };
inline const juce::Identifier members { "members" };
// Holds a random value whose change notifies listeners.
inline const juce::Identifier triggerListeners { "triggerListeners" };
inline const juce::Identifier isLoading { "isLoading" };
inline const juce::Identifier sourceId { "sourceId" };
inline const juce::Identifier artworkUrl { "artworkUrl" };

// Collection edit requests and the hierarchy request.
inline const juce::Identifier history { "history" };
inline const juce::Identifier action { "action" };
inline const juce::Identifier soundId { "soundId" };
inline const juce::Identifier libraryId { "libraryId" };
inline const juce::Identifier collectionId { "collectionId" };
// Sent only when an operation has neither libraryId nor collectionId.
inline const juce::Identifier LocalSound { "LocalSound" };
inline const juce::Identifier Tree { "Tree" };
inline const juce::Identifier nodes { "nodes" };
inline const juce::String rem { "rem" };
inline const juce::String edit { "edit" };

inline const juce::String system { "system" }; // "userId" of system collections
// The node type of a CloudSourceInfo tree, not a property.
inline const juce::Identifier sources { "sources" };
inline const juce::Identifier supportedOps { "supportedOps" };

// Passed as the property of a change notification meaning "any property".
inline const juce::Identifier allProperties { "allProperties" };

// Kept as text, which is also how getIconColor returns it.
inline const juce::String defaultIconColor { "0x10000001" };
} // namespace CollectionInfoFields
