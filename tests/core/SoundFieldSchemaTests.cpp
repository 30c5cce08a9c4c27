#include "core/SoundFieldInfo.h"
#include "core/SoundFields.h"
#include "core/StopWords.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

// The schema is checked by the rules its users rely on, not row by row: the
// values of a row may change, the rules may not. Only the column ids that
// files on disk hold are frozen (see persistedColumns).
namespace
{
const juce::String twinSuffix { "_normalized" };

bool isTwin (const SoundFieldInfo& row) { return row.field.toString().endsWith (twinSuffix); }

std::map<juce::String, SoundFieldInfo> rowsByField()
{
    std::map<juce::String, SoundFieldInfo> rows;
    for (const auto& row : getSoundFieldSchema())
        rows[row.field.toString()] = row;
    return rows;
}

// Column ids a saved file holds. A view preset stores the results table's
// layout (column order, widths, visibility and the sort column) as the ids
// of the user-visible columns, and the table header reads it back by id. An
// id that moved to another field, or went away, would make every preset
// saved before show and sort the wrong columns. New fields take new ids;
// these never change and are never reused.
// clang-format off
const std::pair<int, const char*> persistedColumns[] = {
    { 3, "filename" }, { 5, "category" }, { 7, "description" }, { 9, "durationSeconds" }, { 10, "fileType" }, { 11, "bitDepth" },
    { 12, "sampleRate" }, { 13, "filePath" }, { 15, "fileModified" }, { 16, "library" }, { 23, "artist" }, { 28, "channelOrder" },
    { 29, "channelNumber" }, { 30, "keywords" }, { 32, "publisher" }, { 34, "location" }, { 36, "notes" }, { 38, "url" },
    { 40, "album" }, { 42, "genre" }, { 44, "originalFilename" }, { 46, "key" }, { 48, "microphone" }, { 50, "scene" },
    { 52, "project" }, { 54, "soundID" }, { 56, "subcategory" }, { 58, "take" }, { 60, "userComments" }, { 62, "bpm" },
    { 64, "releaseDate" }, { 65, "popularityLocal" }, { 67, "timeAdded" }, { 68, "timeModified" }, { 87, "targetCollection" }, { 89, "userFlagIndex" }
};
// clang-format on

// Column ids that must stay free: the results table's location column is 1,
// and 80 names the document "version" field, which has no row.
const int reservedColumns[] = { 1, 80 };

// Every declared sound field with the name it is declared under.
#define FIELD(name) \
    std::pair<juce::Identifier, const char*> { SoundFields::name, #name }
// clang-format off
const std::pair<juce::Identifier, const char*> declaredFields[] = {
    FIELD (filename), FIELD (category), FIELD (description), FIELD (filePath), FIELD (library),
    FIELD (artist), FIELD (keywords), FIELD (publisher), FIELD (location), FIELD (notes),
    FIELD (url), FIELD (album), FIELD (genre), FIELD (originalFilename), FIELD (key),
    FIELD (microphone), FIELD (scene), FIELD (project), FIELD (soundID), FIELD (subcategory),
    FIELD (take), FIELD (userComments), FIELD (bpm), FIELD (filename_normalized), FIELD (category_normalized),
    FIELD (description_normalized), FIELD (filePath_normalized), FIELD (library_normalized), FIELD (artist_normalized), FIELD (keywords_normalized),
    FIELD (publisher_normalized), FIELD (location_normalized), FIELD (notes_normalized), FIELD (url_normalized), FIELD (album_normalized),
    FIELD (genre_normalized), FIELD (originalFilename_normalized), FIELD (key_normalized), FIELD (microphone_normalized), FIELD (scene_normalized),
    FIELD (project_normalized), FIELD (soundID_normalized), FIELD (subcategory_normalized), FIELD (take_normalized), FIELD (userComments_normalized),
    FIELD (bpm_normalized), FIELD (veskUUID), FIELD (durationSeconds), FIELD (fileType), FIELD (bitDepth),
    FIELD (sampleRate), FIELD (dirty), FIELD (multimono), FIELD (multimonoFiles), FIELD (maintenanceTransaction),
    FIELD (fileModified), FIELD (libraryId), FIELD (collectionId), FIELD (searchable), FIELD (searchableForAutocomplete),
    FIELD (searchableTokens), FIELD (channelOrder), FIELD (channelNumber), FIELD (releaseDate), FIELD (popularityLocal),
    FIELD (ratingLocal), FIELD (timeAdded), FIELD (timeModified), FIELD (iXML), FIELD (bwavDescription),
    FIELD (bwavOriginator), FIELD (bwavOriginatorRef), FIELD (bwavOriginationDate), FIELD (bwavOriginationTime), FIELD (bwavCodingHistory),
    FIELD (version), FIELD (previewUrl), FIELD (downloadUrl), FIELD (waveformPreview), FIELD (artworkUrl),
    FIELD (userLib), FIELD (userId), FIELD (collectionsToSync), FIELD (targetCollection), FIELD (userFlagGroup),
    FIELD (userFlagIndex), FIELD (sourceId)
};
// clang-format on
#undef FIELD
} // namespace

TEST (SoundFieldSchema, IdsAndNamesAreUnique)
{
    std::set<juce::String> fields, names;
    std::set<int> ids;
    for (const auto& row : getSoundFieldSchema())
    {
        SCOPED_TRACE (row.field.toString());
        EXPECT_TRUE (fields.insert (row.field.toString()).second);
        EXPECT_TRUE (ids.insert (row.columnId).second) << row.columnId;
        EXPECT_TRUE (names.insert (row.displayName).second) << row.displayName;
        EXPECT_GT (row.columnId, 0);
    }
    for (int reserved : reservedColumns)
        EXPECT_EQ (ids.count (reserved), 0u) << reserved;
}

TEST (SoundFieldSchema, EachCallGivesAnIndependentCopy)
{
    const auto pristine = getSoundFieldSchema();
    auto changed = getSoundFieldSchema();
    changed.getReference (0).displayName = "changed";
    changed.remove (1);

    const auto fresh = getSoundFieldSchema();
    ASSERT_EQ (fresh.size(), pristine.size());
    for (int i = 0; i < fresh.size(); ++i)
    {
        EXPECT_EQ (fresh[i].field, pristine[i].field);
        EXPECT_EQ (fresh[i].displayName, pristine[i].displayName);
    }
}

TEST (SoundFieldSchema, EveryTwinIsNamedAfterItsFieldAndFollowsIt)
{
    const auto schema = getSoundFieldSchema();
    int twins = 0;
    for (int i = 0; i < schema.size(); ++i)
    {
        const auto& twin = schema.getReference (i);
        if (! isTwin (twin))
            continue;

        ++twins;
        SCOPED_TRACE (twin.field.toString());
        ASSERT_GT (i, 0);
        const auto& field = schema.getReference (i - 1);
        EXPECT_EQ (twin.field.toString(), field.field.toString() + twinSuffix);
        EXPECT_EQ (twin.columnId, field.columnId + 1);
        EXPECT_TRUE (twin.displayName.equalsIgnoreCase (field.displayName + " (normalized)")) << twin.displayName;

        // The table sorts a column by its twin, so the twin holds text and
        // lines up with the column the user sees.
        EXPECT_TRUE (twin.internal);
        EXPECT_FALSE (field.internal);
        EXPECT_EQ (twin.valueType, SoundFieldInfo::ValueType::text);
        EXPECT_EQ (field.valueType, SoundFieldInfo::ValueType::text);
        EXPECT_EQ (twin.visibleByDefault, field.visibleByDefault);
        EXPECT_EQ (twin.defaultWidth, field.defaultWidth);

        EXPECT_EQ (getNormalizedColumnId (field.columnId), twin.columnId);
        EXPECT_EQ (getNormalizedColumnId (twin.columnId), twin.columnId);
        EXPECT_EQ (getFieldIdentifierForColumn (twin.columnId), twin.field.toString());
    }

    // No other column has a twin.
    int pairs = 0;
    for (const auto& row : schema)
        if (getNormalizedColumnId (row.columnId) != row.columnId)
            ++pairs;
    EXPECT_EQ (pairs, twins);
    EXPECT_GT (twins, 0);

    const std::pair<int, int> examples[] = { { 3, 4 }, { 4, 4 }, { 9, 9 }, { 1000, 1000 }, { 1, 1 }, { 0, 0 }, { -3, -3 } };
    for (auto [in, out] : examples)
        EXPECT_EQ (getNormalizedColumnId (in), out) << in;
}

TEST (SoundFieldSchema, FlagsAgree)
{
    int chunkFields = 0;
    for (const auto& row : getSoundFieldSchema())
    {
        SCOPED_TRACE (row.field.toString());
        if (row.editable)
        {
            EXPECT_TRUE (row.displayName.isNotEmpty());
        }
        if (! row.internal)
        {
            EXPECT_GT (row.defaultWidth, 0);
        }
        EXPECT_GE (row.defaultWidth, 0);

        // Chunk fields hold the chunk's own text and are not offered as
        // columns; of them only the coding history may be edited.
        if (row.chunkField)
        {
            ++chunkFields;
            EXPECT_TRUE (row.internal);
            EXPECT_EQ (row.valueType, SoundFieldInfo::ValueType::text);
            EXPECT_EQ (row.editable, row.field == SoundFields::bwavCodingHistory);
        }
        EXPECT_NE (row.valueType, SoundFieldInfo::ValueType::boolean);
    }
    EXPECT_GT (chunkFields, 0);

    const auto rows = rowsByField();
    EXPECT_TRUE (rows.at ("ratingLocal").internal);
    EXPECT_EQ (rows.at ("ratingLocal").valueType, SoundFieldInfo::ValueType::int32);
    EXPECT_FALSE (rows.at ("popularityLocal").internal);
    EXPECT_TRUE (rows.at ("targetCollection").displayName.isEmpty());
}

TEST (SoundFieldSchema, PersistedColumnIdsAreFrozen)
{
    std::map<int, SoundFieldInfo> byColumn;
    for (const auto& row : getSoundFieldSchema())
        byColumn[row.columnId] = row;

    std::set<int> frozen;
    for (auto [column, field] : persistedColumns)
    {
        SCOPED_TRACE (field);
        frozen.insert (column);
        ASSERT_EQ (byColumn.count (column), 1u);
        EXPECT_EQ (byColumn[column].field.toString(), juce::String (field));
        EXPECT_EQ (getFieldIdentifierForColumn (column), juce::String (field));
    }

    // Every column a preset can hold is in the list: a new user-visible field
    // is added to it with its new id.
    for (const auto& row : getUserVisibleFields())
        EXPECT_EQ (frozen.count (row.columnId), 1u) << row.field.toString() << " " << row.columnId;
}

TEST (SoundFieldSchema, FieldIdentifierForColumn)
{
    // Every row's column names the row's field or no field at all, never
    // another row's.
    for (const auto& row : getSoundFieldSchema())
    {
        const auto named = getFieldIdentifierForColumn (row.columnId);
        EXPECT_TRUE (named == row.field.toString() || named == "Unknown") << row.columnId << " " << named;
    }

    const std::pair<int, const char*> cases[] = {
        { 15, "fileModified" }, { 1, "Unknown" },         { 19, "Unknown" },      { 20, "Unknown" },         { 21, "Unknown" },          { 26, "Unknown" },
        { 27, "Unknown" },      { 70, "Unknown" },        { 75, "Unknown" },      { 79, "Unknown" },         { 84, "Unknown" },          { 80, "version" },
        { 2, "veskUUID" },      { 18, "libraryId" },      { 22, "collectionId" }, { 25, "searchable" },      { 28, "channelOrder" },     { 69, "iXML" },
        { 76, "dirty" },        { 78, "multimonoFiles" }, { 81, "previewUrl" },   { 83, "waveformPreview" }, { 87, "targetCollection" }, { 90, "sourceId" },
        { 91, "Unknown" },      { 0, "Unknown" },         { 85, "Unknown" }
    };
    for (auto [column, field] : cases)
        EXPECT_EQ (getFieldIdentifierForColumn (column), juce::String (field)) << column;
}

TEST (SoundFieldSchema, DerivedLists)
{
    const auto schema = getSoundFieldSchema();

    // Export names: the rows that are not twins, in schema order.
    juce::StringArray nonTwins;
    for (const auto& row : schema)
        if (! isTwin (row))
            nonTwins.add (row.field.toString());
    EXPECT_EQ (getExportFieldNames(), nonTwins);

    // User-visible rows: the rows not flagged internal, whole, in schema order.
    juce::Array<SoundFieldInfo> offered;
    for (const auto& row : schema)
        if (! row.internal)
            offered.add (row);
    const auto visible = getUserVisibleFields();
    ASSERT_EQ (visible.size(), offered.size());
    for (int i = 0; i < visible.size(); ++i)
    {
        EXPECT_EQ (visible[i].field, offered[i].field);
        EXPECT_EQ (visible[i].columnId, offered[i].columnId);
        EXPECT_EQ (visible[i].displayName, offered[i].displayName);
        EXPECT_EQ (visible[i].defaultWidth, offered[i].defaultWidth);
        EXPECT_EQ (visible[i].visibleByDefault, offered[i].visibleByDefault);
    }

    // The search texts are built from these fields in this order, and the
    // database holds those texts: the order is part of the stored data.
    const char* const searchSources[] = { "filename", "artist",      "description", "library",      "category",
                                          "notes",    "subcategory", "keywords",    "userComments", "microphone" };
    const auto rows = rowsByField();
    const auto sources = getSearchableSourceFields();
    ASSERT_EQ (sources.size(), (int) std::size (searchSources));
    for (int i = 0; i < sources.size(); ++i)
    {
        EXPECT_EQ (sources[i].toString(), juce::String (searchSources[i]));
        ASSERT_EQ (rows.count (sources[i].toString()), 1u) << sources[i].toString();
        EXPECT_EQ (rows.at (sources[i].toString()).valueType, SoundFieldInfo::ValueType::text);
    }
}

TEST (SoundFieldSchema, InternalFieldNames)
{
    // What a CSV round trip leaves alone: the ids, the derived search texts,
    // the store's own state and collection membership. It is its own list,
    // not the internal flag: "version" has no row, the user sees
    // "targetCollection" and "userFlagIndex", and twins and chunk fields are
    // not in it.
    const auto internal = getInternalFieldNames();
    const auto rows = rowsByField();
    std::set<juce::String> seen;
    for (const auto& name : internal)
    {
        SCOPED_TRACE (name);
        EXPECT_TRUE (seen.insert (name).second);
        if (name == SoundFields::version.toString())
        {
            EXPECT_EQ (rows.count (name), 0u);
            continue;
        }
        ASSERT_EQ (rows.count (name), 1u);
        const auto& row = rows.at (name);
        EXPECT_FALSE (isTwin (row));
        EXPECT_FALSE (row.chunkField);
        // The colour tag is the one field in it that the user edits.
        EXPECT_EQ (row.editable, row.field == SoundFields::userFlagIndex);
    }

    for (const auto& field : { SoundFields::version, SoundFields::veskUUID, SoundFields::libraryId, SoundFields::collectionId, SoundFields::userId,
                               SoundFields::sourceId, SoundFields::searchable, SoundFields::searchableTokens, SoundFields::searchableForAutocomplete,
                               SoundFields::targetCollection, SoundFields::userFlagIndex })
        EXPECT_TRUE (internal.contains (field.toString())) << field.toString();
    for (const auto& field : { SoundFields::filename, SoundFields::description, SoundFields::category, SoundFields::ratingLocal, SoundFields::multimono })
        EXPECT_FALSE (internal.contains (field.toString())) << field.toString();
}

TEST (SoundFieldSchema, ValuesFromText)
{
    using VT = SoundFieldInfo::ValueType;
    EXPECT_TRUE (SoundFieldInfo::valueFromText ("abc", VT::text).isString());
    EXPECT_EQ ((juce::int64) SoundFieldInfo::valueFromText ("12345678901x", VT::int64), 12345678901LL);
    EXPECT_EQ ((int) SoundFieldInfo::valueFromText ("48000", VT::int32), 48000);
    EXPECT_DOUBLE_EQ ((double) SoundFieldInfo::valueFromText ("2.5", VT::real), 2.5);
    EXPECT_FALSE ((bool) SoundFieldInfo::valueFromText ("", VT::boolean));
    EXPECT_FALSE ((bool) SoundFieldInfo::valueFromText ("0", VT::boolean));
    EXPECT_FALSE ((bool) SoundFieldInfo::valueFromText ("false", VT::boolean));
    EXPECT_TRUE ((bool) SoundFieldInfo::valueFromText ("yes", VT::boolean));
    EXPECT_TRUE (SoundFieldInfo::valueFromText ("1", VT::time).isInt64());
    const auto list = SoundFieldInfo::valueFromText ("a,b", VT::list);
    ASSERT_TRUE (list.isArray());
    EXPECT_EQ (list.size(), 2);
}

TEST (SoundFieldIdentifiers, EachIsSpelledAsItsNameAndHasARow)
{
    // The identifiers are the keys of the stored sound documents: each one's
    // text is the name it is declared under.
    std::set<juce::String> declared;
    for (auto [id, name] : declaredFields)
    {
        EXPECT_EQ (id.toString(), juce::String (name));
        EXPECT_TRUE (declared.insert (id.toString()).second) << name;
    }

    // Every row is a declared field, and every declared field but the
    // document version has a row.
    std::set<juce::String> inSchema;
    for (const auto& row : getSoundFieldSchema())
    {
        EXPECT_EQ (declared.count (row.field.toString()), 1u) << row.field.toString();
        inSchema.insert (row.field.toString());
    }
    for (const auto& name : declared)
        EXPECT_EQ (inSchema.count (name), name == SoundFields::version.toString() ? 0u : 1u) << name;

    // Pooled: equal names are one identifier; other capitals are another.
    EXPECT_EQ (SoundFields::key, KeyDocumentFields::key);
    EXPECT_EQ (SoundFields::key, juce::Identifier ("key"));
    EXPECT_NE (SoundFields::key, juce::Identifier ("Key"));
    EXPECT_EQ (SoundFields::collectionId.toString(), ShareKeys::collectionId);
    EXPECT_EQ (SoundFields::libraryId.toString(), ShareKeys::libraryId);
}

TEST (StopWords, AreLowerCaseSingleWordsAndMatchExactly)
{
    std::set<juce::String> seen;
    for (int i = 0; i < stopWords.size(); ++i)
    {
        const auto& word = stopWords[i];
        SCOPED_TRACE (word);
        EXPECT_TRUE (word.isNotEmpty());
        EXPECT_EQ (word, word.toLowerCase());
        EXPECT_FALSE (word.containsAnyOf (" \t\r\n"));
        EXPECT_TRUE (seen.insert (word).second);
        if (i > 0)
        {
            EXPECT_LT (stopWords[i - 1].compare (word), 0);
        }
    }
    EXPECT_EQ (stopWords.size(), 174);

    EXPECT_TRUE (stopWords.contains ("the"));
    EXPECT_FALSE (stopWords.contains ("The"));
    for (auto w : { "it's", "its", "it", "a", "yourselves" })
        EXPECT_TRUE (stopWords.contains (w)) << w;
    for (auto w : { "door", "rain", "gun", "whoosh" })
        EXPECT_FALSE (stopWords.contains (w)) << w;
}
