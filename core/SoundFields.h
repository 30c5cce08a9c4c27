#pragma once

#include <juce_core/juce_core.h>

// The names under which every part of the program reads and writes a sound:
// the properties of a sound record's tree, the keys of the sound documents
// in the database, the keys of the service's replies and the fields of the
// results columns. Each identifier is pooled once for the whole process.
//
// Fields holding free text have a lower-cased twin named "<field>_normalized"
// that sorting and case-insensitive matching read.
namespace SoundFields
{
// Fields with a lower-cased twin, then the twins, then the other fields.
inline const juce::Identifier filename { "filename" };
inline const juce::Identifier category { "category" };
inline const juce::Identifier description { "description" };
inline const juce::Identifier filePath { "filePath" };
inline const juce::Identifier library { "library" };
inline const juce::Identifier artist { "artist" };
inline const juce::Identifier keywords { "keywords" };
inline const juce::Identifier publisher { "publisher" };
inline const juce::Identifier location { "location" };
inline const juce::Identifier notes { "notes" };
inline const juce::Identifier url { "url" };
inline const juce::Identifier album { "album" };
inline const juce::Identifier genre { "genre" };
inline const juce::Identifier originalFilename { "originalFilename" };
inline const juce::Identifier key { "key" };
inline const juce::Identifier microphone { "microphone" };
inline const juce::Identifier scene { "scene" };
inline const juce::Identifier project { "project" };
inline const juce::Identifier soundID { "soundID" };
inline const juce::Identifier subcategory { "subcategory" };
inline const juce::Identifier take { "take" };
inline const juce::Identifier userComments { "userComments" };
inline const juce::Identifier bpm { "bpm" };
inline const juce::Identifier filename_normalized { "filename_normalized" };
inline const juce::Identifier category_normalized { "category_normalized" };
inline const juce::Identifier description_normalized { "description_normalized" };
inline const juce::Identifier filePath_normalized { "filePath_normalized" };
inline const juce::Identifier library_normalized { "library_normalized" };
inline const juce::Identifier artist_normalized { "artist_normalized" };
inline const juce::Identifier keywords_normalized { "keywords_normalized" };
inline const juce::Identifier publisher_normalized { "publisher_normalized" };
inline const juce::Identifier location_normalized { "location_normalized" };
inline const juce::Identifier notes_normalized { "notes_normalized" };
inline const juce::Identifier url_normalized { "url_normalized" };
inline const juce::Identifier album_normalized { "album_normalized" };
inline const juce::Identifier genre_normalized { "genre_normalized" };
inline const juce::Identifier originalFilename_normalized { "originalFilename_normalized" };
inline const juce::Identifier key_normalized { "key_normalized" };
inline const juce::Identifier microphone_normalized { "microphone_normalized" };
inline const juce::Identifier scene_normalized { "scene_normalized" };
inline const juce::Identifier project_normalized { "project_normalized" };
inline const juce::Identifier soundID_normalized { "soundID_normalized" };
inline const juce::Identifier subcategory_normalized { "subcategory_normalized" };
inline const juce::Identifier take_normalized { "take_normalized" };
inline const juce::Identifier userComments_normalized { "userComments_normalized" };
inline const juce::Identifier bpm_normalized { "bpm_normalized" };
inline const juce::Identifier veskUUID { "veskUUID" };
inline const juce::Identifier durationSeconds { "durationSeconds" };
inline const juce::Identifier fileType { "fileType" };
inline const juce::Identifier bitDepth { "bitDepth" };
inline const juce::Identifier sampleRate { "sampleRate" };
inline const juce::Identifier dirty { "dirty" };
inline const juce::Identifier multimono { "multimono" };
inline const juce::Identifier multimonoFiles { "multimonoFiles" };
inline const juce::Identifier maintenanceTransaction { "maintenanceTransaction" };
inline const juce::Identifier fileModified { "fileModified" };
inline const juce::Identifier libraryId { "libraryId" };
inline const juce::Identifier collectionId { "collectionId" };
inline const juce::Identifier searchable { "searchable" };
inline const juce::Identifier searchableForAutocomplete { "searchableForAutocomplete" };
inline const juce::Identifier searchableTokens { "searchableTokens" };
inline const juce::Identifier channelOrder { "channelOrder" };
inline const juce::Identifier channelNumber { "channelNumber" };
inline const juce::Identifier releaseDate { "releaseDate" };
inline const juce::Identifier popularityLocal { "popularityLocal" };
inline const juce::Identifier ratingLocal { "ratingLocal" };
inline const juce::Identifier timeAdded { "timeAdded" };
inline const juce::Identifier timeModified { "timeModified" };
inline const juce::Identifier iXML { "iXML" };
inline const juce::Identifier bwavDescription { "bwavDescription" };
inline const juce::Identifier bwavOriginator { "bwavOriginator" };
inline const juce::Identifier bwavOriginatorRef { "bwavOriginatorRef" };
inline const juce::Identifier bwavOriginationDate { "bwavOriginationDate" };
inline const juce::Identifier bwavOriginationTime { "bwavOriginationTime" };
inline const juce::Identifier bwavCodingHistory { "bwavCodingHistory" };
inline const juce::Identifier version { "version" };
inline const juce::Identifier previewUrl { "previewUrl" };
inline const juce::Identifier downloadUrl { "downloadUrl" };
inline const juce::Identifier waveformPreview { "waveformPreview" };
inline const juce::Identifier artworkUrl { "artworkUrl" };
inline const juce::Identifier userLib { "userLib" };
inline const juce::Identifier userId { "userId" };
inline const juce::Identifier collectionsToSync { "collectionsToSync" };
inline const juce::Identifier targetCollection { "targetCollection" };
inline const juce::Identifier userFlagGroup { "userFlagGroup" };
inline const juce::Identifier userFlagIndex { "userFlagIndex" };
inline const juce::Identifier sourceId { "sourceId" };
} // namespace SoundFields

// Keys of the key documents of the database's "system" collection. "key" is
// the same pooled identifier as the musical-key sound field.
namespace KeyDocumentFields
{
inline const juce::Identifier key { "key" };
inline const juce::Identifier value { "value" };
inline const juce::Identifier name { "name" };
inline const juce::Identifier searchHistory { "searchHistory" };
inline const juce::Identifier lastLogin { "lastLogin" };
} // namespace KeyDocumentFields

// Ids of the search sources.
namespace SourceIds
{
inline const juce::String qfn { "qfn" };
inline const juce::String fs { "fs" };
inline const juce::String localDatabaseSource { "localDatabaseSource" };
inline const juce::String allSources { "allSources" };
inline const juce::String col { "col" };
} // namespace SourceIds

// The root of the collection hierarchy and its sections.
namespace CollectionIds
{
inline const juce::String mongoRootCollection { "mongoRootCollection" };
inline const juce::String root { "root" };
inline const juce::String syc { "syc" };
inline const juce::String systemCollectionsName { "System Collections" };
inline const juce::String myc { "myc" };
inline const juce::String stc { "stc" };
} // namespace CollectionIds

// Icon names of collections.
namespace CollectionIcons
{
inline const juce::String collectionStack { "Collection_Stack" };
inline const juce::String folderIcon { "Folder_Icon" };
} // namespace CollectionIcons

// Keys of the sharing record and of a collection edit request.
namespace ShareKeys
{
inline const juce::String share { "share" };
inline const juce::String collectionId { "collectionId" };
inline const juce::String overwrite { "overwrite" };
inline const juce::String readers { "readers" };
inline const juce::String writers { "writers" };
inline const juce::String admins { "admins" };
inline const juce::String teamReaders { "teamReaders" };
inline const juce::String teamWriters { "teamWriters" };
inline const juce::String teamAdmins { "teamAdmins" };
inline const juce::String teamAccess { "teamAccess" };
inline const juce::String ownerId { "ownerId" };
inline const juce::String access { "access" };
inline const juce::String isShared { "isShared" };
inline const juce::String members { "members" };
inline const juce::String memberIds { "memberIds" };
inline const juce::String memberNames { "memberNames" };
inline const juce::String action { "action" };
inline const juce::String soundId { "soundId" };
inline const juce::String libraryId { "libraryId" };
} // namespace ShareKeys
