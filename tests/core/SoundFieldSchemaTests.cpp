#include "core/SoundFieldInfo.h"
#include "core/SoundFields.h"
#include "core/StopWords.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
struct ExpectedRow
{
    const char* field;
    int columnId;
    const char* displayName;
    bool visibleByDefault;
    int defaultWidth;
    bool internal;
    bool editable;
    bool chunkField;
    SoundFieldInfo::ValueType valueType;
};

// The schema as the results table, metadata panel and CSV code expect it.
const ExpectedRow expectedRows[] = {
    { "veskUUID", 2, "UUID", false, 80, true, false, false, SoundFieldInfo::ValueType::text },
    { "filename", 3, "File Name", true, 430, false, false, false, SoundFieldInfo::ValueType::text },
    { "filename_normalized", 4, "File Name (normalized)", true, 430, true, false, false, SoundFieldInfo::ValueType::text },
    { "description", 7, "Description", true, 400, false, true, false, SoundFieldInfo::ValueType::text },
    { "description_normalized", 8, "Description (normalized)", true, 400, true, false, false, SoundFieldInfo::ValueType::text },
    { "category", 5, "Category", true, 100, false, true, false, SoundFieldInfo::ValueType::text },
    { "category_normalized", 6, "Category (Normalized)", true, 100, true, true, false, SoundFieldInfo::ValueType::text },
    { "subcategory", 56, "Subcategory", true, 100, false, true, false, SoundFieldInfo::ValueType::text },
    { "subcategory_normalized", 57, "Subcategory (normalized)", true, 100, true, false, false, SoundFieldInfo::ValueType::text },
    { "durationSeconds", 9, "Duration", true, 100, false, false, false, SoundFieldInfo::ValueType::real },
    { "library", 16, "Library", true, 200, false, true, false, SoundFieldInfo::ValueType::text },
    { "library_normalized", 17, "Library (normalized)", true, 200, true, true, false, SoundFieldInfo::ValueType::text },
    { "fileType", 10, "File Type", false, 100, false, false, false, SoundFieldInfo::ValueType::text },
    { "bitDepth", 11, "Bit Depth", true, 100, false, false, false, SoundFieldInfo::ValueType::int32 },
    { "sampleRate", 12, "Sample Rate", true, 100, false, false, false, SoundFieldInfo::ValueType::int32 },
    { "dirty", 76, "Dirty", false, 100, true, false, false, SoundFieldInfo::ValueType::int32 },
    { "multimono", 77, "Multimono", false, 100, true, false, false, SoundFieldInfo::ValueType::int32 },
    { "multimonoFiles", 78, "Multimono Files", false, 100, true, false, false, SoundFieldInfo::ValueType::list },
    { "maintenanceTransaction", 79, "Maintenance Transaction", false, 100, true, false, false, SoundFieldInfo::ValueType::text },
    { "filePath", 13, "Path", false, 100, false, false, false, SoundFieldInfo::ValueType::text },
    { "filePath_normalized", 14, "Path (normalized)", false, 100, true, false, false, SoundFieldInfo::ValueType::text },
    { "fileModified", 15, "File Modified Time", false, 100, false, false, false, SoundFieldInfo::ValueType::text },
    { "libraryId", 18, "LibraryId", false, 200, true, false, false, SoundFieldInfo::ValueType::text },
    { "collectionId", 22, "CollectionId", false, 200, true, false, false, SoundFieldInfo::ValueType::text },
    { "artist", 23, "Artist", false, 100, false, true, false, SoundFieldInfo::ValueType::text },
    { "artist_normalized", 24, "Artist (normalized)", false, 100, true, true, false, SoundFieldInfo::ValueType::text },
    { "searchable", 25, "Searchable", false, 100, true, false, false, SoundFieldInfo::ValueType::text },
    { "searchableForAutocomplete", 26, "Searchable For Autocomplete", false, 100, true, false, false, SoundFieldInfo::ValueType::text },
    { "searchableTokens", 27, "Searchable Tokens", false, 100, true, false, false, SoundFieldInfo::ValueType::text },
    { "channelOrder", 28, "Channel Names", false, 200, false, true, false, SoundFieldInfo::ValueType::text },
    { "channelNumber", 29, "Channel Number", false, 100, false, false, false, SoundFieldInfo::ValueType::int32 },
    { "keywords", 30, "Keywords", false, 100, false, true, false, SoundFieldInfo::ValueType::text },
    { "keywords_normalized", 31, "Keywords (normalized)", false, 100, true, true, false, SoundFieldInfo::ValueType::text },
    { "publisher", 32, "Publisher", false, 100, false, true, false, SoundFieldInfo::ValueType::text },
    { "publisher_normalized", 33, "Publisher (normalized)", false, 100, true, true, false, SoundFieldInfo::ValueType::text },
    { "location", 34, "Location", false, 100, false, true, false, SoundFieldInfo::ValueType::text },
    { "location_normalized", 35, "Location (normalized)", false, 100, true, true, false, SoundFieldInfo::ValueType::text },
    { "notes", 36, "Notes", false, 100, false, true, false, SoundFieldInfo::ValueType::text },
    { "notes_normalized", 37, "Notes (normalized)", false, 100, true, true, false, SoundFieldInfo::ValueType::text },
    { "url", 38, "URL", false, 100, false, true, false, SoundFieldInfo::ValueType::text },
    { "url_normalized", 39, "URL (normalized)", false, 100, true, true, false, SoundFieldInfo::ValueType::text },
    { "album", 40, "Album", false, 100, false, true, false, SoundFieldInfo::ValueType::text },
    { "album_normalized", 41, "Album (normalized)", false, 100, true, false, false, SoundFieldInfo::ValueType::text },
    { "genre", 42, "Genre", false, 100, false, true, false, SoundFieldInfo::ValueType::text },
    { "genre_normalized", 43, "Genre (normalized)", false, 100, true, false, false, SoundFieldInfo::ValueType::text },
    { "originalFilename", 44, "Original Filename", false, 100, false, true, false, SoundFieldInfo::ValueType::text },
    { "originalFilename_normalized", 45, "Original Filename (normalized)", false, 100, true, false, false, SoundFieldInfo::ValueType::text },
    { "key", 46, "Key", false, 100, false, true, false, SoundFieldInfo::ValueType::text },
    { "key_normalized", 47, "Key (normalized)", false, 100, true, false, false, SoundFieldInfo::ValueType::text },
    { "microphone", 48, "Microphone", false, 100, false, true, false, SoundFieldInfo::ValueType::text },
    { "microphone_normalized", 49, "Microphone (normalized)", false, 100, true, false, false, SoundFieldInfo::ValueType::text },
    { "scene", 50, "Scene", false, 100, false, true, false, SoundFieldInfo::ValueType::text },
    { "scene_normalized", 51, "Scene (normalized)", false, 100, true, false, false, SoundFieldInfo::ValueType::text },
    { "project", 52, "Project", false, 100, false, true, false, SoundFieldInfo::ValueType::text },
    { "project_normalized", 53, "Project (normalized)", false, 100, true, false, false, SoundFieldInfo::ValueType::text },
    { "soundID", 54, "Sound", false, 100, false, true, false, SoundFieldInfo::ValueType::text },
    { "soundID_normalized", 55, "Sound (normalized)", false, 100, true, false, false, SoundFieldInfo::ValueType::text },
    { "take", 58, "Take", false, 100, false, true, false, SoundFieldInfo::ValueType::text },
    { "take_normalized", 59, "Take (normalized)", false, 100, true, false, false, SoundFieldInfo::ValueType::text },
    { "userComments", 60, "User Comments", false, 100, false, true, false, SoundFieldInfo::ValueType::text },
    { "userComments_normalized", 61, "User Comments (normalized)", false, 100, true, false, false, SoundFieldInfo::ValueType::text },
    { "bpm", 62, "BPM", false, 100, false, true, false, SoundFieldInfo::ValueType::text },
    { "bpm_normalized", 63, "BPM (normalized)", false, 100, true, false, false, SoundFieldInfo::ValueType::text },
    { "releaseDate", 64, "Release Date", false, 100, false, true, false, SoundFieldInfo::ValueType::text },
    { "popularityLocal", 65, "Popularity", false, 100, false, false, false, SoundFieldInfo::ValueType::int64 },
    { "ratingLocal", 66, "Rating", false, 100, true, false, false, SoundFieldInfo::ValueType::int32 },
    { "timeAdded", 67, "Time Added", false, 100, false, false, false, SoundFieldInfo::ValueType::time },
    { "timeModified", 68, "Time Modified", false, 100, false, false, false, SoundFieldInfo::ValueType::time },
    { "iXML", 69, "iXML", false, 100, true, false, true, SoundFieldInfo::ValueType::text },
    { "bwavDescription", 70, "bwavDescription", false, 100, true, false, true, SoundFieldInfo::ValueType::text },
    { "bwavOriginator", 71, "bwavOriginator", false, 100, true, false, true, SoundFieldInfo::ValueType::text },
    { "bwavOriginatorRef", 72, "bwavOriginatorRef", false, 100, true, false, true, SoundFieldInfo::ValueType::text },
    { "bwavOriginationDate", 73, "bwavOriginationDate", false, 100, true, false, true, SoundFieldInfo::ValueType::text },
    { "bwavOriginationTime", 74, "bwavOriginationTime", false, 100, true, false, true, SoundFieldInfo::ValueType::text },
    { "bwavCodingHistory", 75, "bwavCodingHistory", false, 100, true, true, true, SoundFieldInfo::ValueType::text },
    { "previewUrl", 81, "previewUrl", false, 100, true, false, false, SoundFieldInfo::ValueType::text },
    { "downloadUrl", 82, "downloadUrl", false, 100, true, false, false, SoundFieldInfo::ValueType::text },
    { "waveformPreview", 83, "waveformPreview", false, 100, true, false, false, SoundFieldInfo::ValueType::text },
    { "artworkUrl", 84, "artworkUrl", false, 100, true, false, false, SoundFieldInfo::ValueType::text },
    { "userLib", 19, "userLibs", false, 100, true, false, false, SoundFieldInfo::ValueType::list },
    { "userId", 20, "userId", false, 100, true, false, false, SoundFieldInfo::ValueType::text },
    { "collectionsToSync", 21, "collectionsToSync", false, 100, true, false, false, SoundFieldInfo::ValueType::list },
    { "targetCollection", 87, "", true, 18, false, false, false, SoundFieldInfo::ValueType::int32 },
    { "userFlagGroup", 88, "userFlagGroup", false, 0, true, false, false, SoundFieldInfo::ValueType::int32 },
    { "userFlagIndex", 89, "Tag", true, 18, false, true, false, SoundFieldInfo::ValueType::int32 },
    { "sourceId", 90, "sourceId", false, 0, true, false, false, SoundFieldInfo::ValueType::text }
};

const char* const expectedExportNames[] = { "veskUUID",
                                            "filename",
                                            "description",
                                            "category",
                                            "subcategory",
                                            "durationSeconds",
                                            "library",
                                            "fileType",
                                            "bitDepth",
                                            "sampleRate",
                                            "dirty",
                                            "multimono",
                                            "multimonoFiles",
                                            "maintenanceTransaction",
                                            "filePath",
                                            "fileModified",
                                            "libraryId",
                                            "collectionId",
                                            "artist",
                                            "searchable",
                                            "searchableForAutocomplete",
                                            "searchableTokens",
                                            "channelOrder",
                                            "channelNumber",
                                            "keywords",
                                            "publisher",
                                            "location",
                                            "notes",
                                            "url",
                                            "album",
                                            "genre",
                                            "originalFilename",
                                            "key",
                                            "microphone",
                                            "scene",
                                            "project",
                                            "soundID",
                                            "take",
                                            "userComments",
                                            "bpm",
                                            "releaseDate",
                                            "popularityLocal",
                                            "ratingLocal",
                                            "timeAdded",
                                            "timeModified",
                                            "iXML",
                                            "bwavDescription",
                                            "bwavOriginator",
                                            "bwavOriginatorRef",
                                            "bwavOriginationDate",
                                            "bwavOriginationTime",
                                            "bwavCodingHistory",
                                            "previewUrl",
                                            "downloadUrl",
                                            "waveformPreview",
                                            "artworkUrl",
                                            "userLib",
                                            "userId",
                                            "collectionsToSync",
                                            "targetCollection",
                                            "userFlagGroup",
                                            "userFlagIndex",
                                            "sourceId" };

const char* const expectedVisibleFields[] = { "filename",     "description",      "category",     "subcategory",   "durationSeconds",
                                              "library",      "fileType",         "bitDepth",     "sampleRate",    "filePath",
                                              "fileModified", "artist",           "channelOrder", "channelNumber", "keywords",
                                              "publisher",    "location",         "notes",        "url",           "album",
                                              "genre",        "originalFilename", "key",          "microphone",    "scene",
                                              "project",      "soundID",          "take",         "userComments",  "bpm",
                                              "releaseDate",  "popularityLocal",  "timeAdded",    "timeModified",  "targetCollection",
                                              "userFlagIndex" };

const char* const expectedInternalNames[] = { "searchable",      "searchableTokens", "searchableForAutocomplete",
                                              "veskUUID",        "version",          "maintenanceTransaction",
                                              "dirty",           "previewUrl",       "downloadUrl",
                                              "waveformPreview", "libraryId",        "collectionId",
                                              "userLib",         "userId",           "collectionsToSync",
                                              "artworkUrl",      "targetCollection", "userFlagIndex",
                                              "userFlagGroup",   "sourceId" };

const char* const expectedSearchSources[] = { "filename", "artist",      "description", "library",      "category",
                                              "notes",    "subcategory", "keywords",    "userComments", "microphone" };

const char* const expectedStopWords[] = {
    "a",      "about",  "above",    "after",      "again",     "against",   "all",     "am",        "an",       "and",     "any",     "are",     "aren't",
    "as",     "at",     "be",       "because",    "been",      "before",    "being",   "below",     "between",  "both",    "but",     "by",      "can't",
    "cannot", "could",  "couldn't", "did",        "didn't",    "do",        "does",    "doesn't",   "doing",    "don't",   "down",    "during",  "each",
    "few",    "for",    "from",     "further",    "had",       "hadn't",    "has",     "hasn't",    "have",     "haven't", "having",  "he",      "he'd",
    "he'll",  "he's",   "her",      "here",       "here's",    "hers",      "herself", "him",       "himself",  "his",     "how",     "how's",   "i",
    "i'd",    "i'll",   "i'm",      "i've",       "if",        "in",        "into",    "is",        "isn't",    "it",      "it's",    "its",     "itself",
    "let's",  "me",     "more",     "most",       "mustn't",   "my",        "myself",  "no",        "nor",      "not",     "of",      "off",     "on",
    "once",   "only",   "or",       "other",      "ought",     "our",       "ours",    "ourselves", "out",      "over",    "own",     "same",    "shan't",
    "she",    "she'd",  "she'll",   "she's",      "should",    "shouldn't", "so",      "some",      "such",     "than",    "that",    "that's",  "the",
    "their",  "theirs", "them",     "themselves", "then",      "there",     "there's", "these",     "they",     "they'd",  "they'll", "they're", "they've",
    "this",   "those",  "through",  "to",         "too",       "under",     "until",   "up",        "very",     "was",     "wasn't",  "we",      "we'd",
    "we'll",  "we're",  "we've",    "were",       "weren't",   "what",      "what's",  "when",      "when's",   "where",   "where's", "which",   "while",
    "who",    "who's",  "whom",     "why",        "why's",     "with",      "won't",   "would",     "wouldn't", "you",     "you'd",   "you'll",  "you're",
    "you've", "your",   "yours",    "yourself",   "yourselves"
};

const char* const expectedIdentifiers[] = { "filename",
                                            "category",
                                            "description",
                                            "filePath",
                                            "library",
                                            "artist",
                                            "keywords",
                                            "publisher",
                                            "location",
                                            "notes",
                                            "url",
                                            "album",
                                            "genre",
                                            "originalFilename",
                                            "key",
                                            "microphone",
                                            "scene",
                                            "project",
                                            "soundID",
                                            "subcategory",
                                            "take",
                                            "userComments",
                                            "bpm",
                                            "filename_normalized",
                                            "category_normalized",
                                            "description_normalized",
                                            "filePath_normalized",
                                            "library_normalized",
                                            "artist_normalized",
                                            "keywords_normalized",
                                            "publisher_normalized",
                                            "location_normalized",
                                            "notes_normalized",
                                            "url_normalized",
                                            "album_normalized",
                                            "genre_normalized",
                                            "originalFilename_normalized",
                                            "key_normalized",
                                            "microphone_normalized",
                                            "scene_normalized",
                                            "project_normalized",
                                            "soundID_normalized",
                                            "subcategory_normalized",
                                            "take_normalized",
                                            "userComments_normalized",
                                            "bpm_normalized",
                                            "veskUUID",
                                            "durationSeconds",
                                            "fileType",
                                            "bitDepth",
                                            "sampleRate",
                                            "dirty",
                                            "multimono",
                                            "multimonoFiles",
                                            "maintenanceTransaction",
                                            "fileModified",
                                            "libraryId",
                                            "collectionId",
                                            "searchable",
                                            "searchableForAutocomplete",
                                            "searchableTokens",
                                            "channelOrder",
                                            "channelNumber",
                                            "releaseDate",
                                            "popularityLocal",
                                            "ratingLocal",
                                            "timeAdded",
                                            "timeModified",
                                            "iXML",
                                            "bwavDescription",
                                            "bwavOriginator",
                                            "bwavOriginatorRef",
                                            "bwavOriginationDate",
                                            "bwavOriginationTime",
                                            "bwavCodingHistory",
                                            "version",
                                            "previewUrl",
                                            "downloadUrl",
                                            "waveformPreview",
                                            "artworkUrl",
                                            "userLib",
                                            "userId",
                                            "collectionsToSync",
                                            "targetCollection",
                                            "userFlagGroup",
                                            "userFlagIndex",
                                            "sourceId" };
} // namespace

TEST (SoundFieldSchema, HasEveryRowInOrder)
{
    const auto schema = getSoundFieldSchema();
    ASSERT_EQ (schema.size(), 86);
    ASSERT_EQ ((int) std::size (expectedRows), 86);

    for (int i = 0; i < schema.size(); ++i)
    {
        const auto& row = schema.getReference (i);
        const auto& expected = expectedRows[i];
        SCOPED_TRACE (expected.field);
        EXPECT_EQ (row.field.toString(), juce::String (expected.field));
        EXPECT_EQ (row.columnId, expected.columnId);
        EXPECT_EQ (row.displayName, juce::String (expected.displayName));
        EXPECT_EQ (row.visibleByDefault, expected.visibleByDefault);
        EXPECT_EQ (row.defaultWidth, expected.defaultWidth);
        EXPECT_EQ (row.internal, expected.internal);
        EXPECT_EQ (row.editable, expected.editable);
        EXPECT_EQ (row.chunkField, expected.chunkField);
        EXPECT_EQ (row.valueType, expected.valueType);
    }
}

TEST (SoundFieldSchema, ColumnIdsAndDisplayNamesAreUnique)
{
    std::set<int> ids;
    std::set<juce::String> names;
    for (const auto& row : getSoundFieldSchema())
    {
        EXPECT_TRUE (ids.insert (row.columnId).second) << row.columnId;
        EXPECT_TRUE (names.insert (row.displayName).second) << row.displayName;
    }
    for (int missing : { 1, 80, 85, 86, 91 })
        EXPECT_EQ (ids.count (missing), 0u) << missing;
}

TEST (SoundFieldSchema, EachCallGivesAnIndependentCopy)
{
    auto first = getSoundFieldSchema();
    first.getReference (0).displayName = "changed";
    first.remove (1);
    const auto second = getSoundFieldSchema();
    EXPECT_EQ (second.size(), 86);
    EXPECT_EQ (second[0].displayName, "UUID");
}

TEST (SoundFieldSchema, NormalizedColumns)
{
    const std::pair<int, int> cases[] = { { 3, 4 },   { 4, 4 },   { 9, 9 }, { 1000, 1000 }, { 5, 6 },  { 62, 63 },
                                          { 63, 63 }, { 56, 57 }, { 1, 1 }, { 0, 0 },       { -3, -3 } };
    for (auto [in, out] : cases)
        EXPECT_EQ (getNormalizedColumnId (in), out) << in;

    // Every twin pair of the schema is reached, and nothing else.
    int pairs = 0;
    const auto schema = getSoundFieldSchema();
    for (const auto& row : schema)
    {
        const auto twin = getNormalizedColumnId (row.columnId);
        if (twin == row.columnId)
            continue;
        ++pairs;
        EXPECT_EQ (twin, row.columnId + 1);
        EXPECT_EQ (getFieldIdentifierForColumn (twin), row.field.toString() + "_normalized");
    }
    EXPECT_EQ (pairs, 23);
}

TEST (SoundFieldSchema, FieldIdentifierForColumn)
{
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
    const auto exportNames = getExportFieldNames();
    ASSERT_EQ (exportNames.size(), 63);
    ASSERT_EQ ((int) std::size (expectedExportNames), 63);
    for (int i = 0; i < exportNames.size(); ++i)
        EXPECT_EQ (exportNames[i], juce::String (expectedExportNames[i]));

    const auto visible = getUserVisibleFields();
    ASSERT_EQ (visible.size(), 36);
    ASSERT_EQ ((int) std::size (expectedVisibleFields), 36);
    for (int i = 0; i < visible.size(); ++i)
    {
        EXPECT_EQ (visible[i].field.toString(), juce::String (expectedVisibleFields[i]));
        EXPECT_FALSE (visible[i].internal);
    }

    const auto internal = getInternalFieldNames();
    ASSERT_EQ (internal.size(), 20);
    ASSERT_EQ ((int) std::size (expectedInternalNames), 20);
    for (int i = 0; i < internal.size(); ++i)
        EXPECT_EQ (internal[i], juce::String (expectedInternalNames[i]));

    const auto sources = getSearchableSourceFields();
    ASSERT_EQ (sources.size(), 10);
    for (int i = 0; i < sources.size(); ++i)
        EXPECT_EQ (sources[i].toString(), juce::String (expectedSearchSources[i]));
}

TEST (SoundFieldSchema, FlagsWorthKnowing)
{
    int chunkFields = 0, editableChunkFields = 0;
    for (const auto& row : getSoundFieldSchema())
    {
        if (row.field == SoundFields::ratingLocal)
        {
            EXPECT_TRUE (row.internal);
            EXPECT_EQ (row.valueType, SoundFieldInfo::ValueType::int32);
        }
        if (row.field == SoundFields::popularityLocal)
        {
            EXPECT_FALSE (row.internal);
        }
        if (row.chunkField)
        {
            ++chunkFields;
            if (row.editable)
            {
                ++editableChunkFields;
                EXPECT_EQ (row.field, SoundFields::bwavCodingHistory);
            }
        }
        EXPECT_NE (row.valueType, SoundFieldInfo::ValueType::boolean);
    }
    EXPECT_EQ (chunkFields, 7);
    EXPECT_EQ (editableChunkFields, 1);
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

TEST (SoundFieldIdentifiers, AllPresentAndExact)
{
    ASSERT_EQ ((int) std::size (expectedIdentifiers), 87);
    const juce::Identifier declared[] = { SoundFields::filename,
                                          SoundFields::category,
                                          SoundFields::description,
                                          SoundFields::filePath,
                                          SoundFields::library,
                                          SoundFields::artist,
                                          SoundFields::keywords,
                                          SoundFields::publisher,
                                          SoundFields::location,
                                          SoundFields::notes,
                                          SoundFields::url,
                                          SoundFields::album,
                                          SoundFields::genre,
                                          SoundFields::originalFilename,
                                          SoundFields::key,
                                          SoundFields::microphone,
                                          SoundFields::scene,
                                          SoundFields::project,
                                          SoundFields::soundID,
                                          SoundFields::subcategory,
                                          SoundFields::take,
                                          SoundFields::userComments,
                                          SoundFields::bpm,
                                          SoundFields::filename_normalized,
                                          SoundFields::category_normalized,
                                          SoundFields::description_normalized,
                                          SoundFields::filePath_normalized,
                                          SoundFields::library_normalized,
                                          SoundFields::artist_normalized,
                                          SoundFields::keywords_normalized,
                                          SoundFields::publisher_normalized,
                                          SoundFields::location_normalized,
                                          SoundFields::notes_normalized,
                                          SoundFields::url_normalized,
                                          SoundFields::album_normalized,
                                          SoundFields::genre_normalized,
                                          SoundFields::originalFilename_normalized,
                                          SoundFields::key_normalized,
                                          SoundFields::microphone_normalized,
                                          SoundFields::scene_normalized,
                                          SoundFields::project_normalized,
                                          SoundFields::soundID_normalized,
                                          SoundFields::subcategory_normalized,
                                          SoundFields::take_normalized,
                                          SoundFields::userComments_normalized,
                                          SoundFields::bpm_normalized,
                                          SoundFields::veskUUID,
                                          SoundFields::durationSeconds,
                                          SoundFields::fileType,
                                          SoundFields::bitDepth,
                                          SoundFields::sampleRate,
                                          SoundFields::dirty,
                                          SoundFields::multimono,
                                          SoundFields::multimonoFiles,
                                          SoundFields::maintenanceTransaction,
                                          SoundFields::fileModified,
                                          SoundFields::libraryId,
                                          SoundFields::collectionId,
                                          SoundFields::searchable,
                                          SoundFields::searchableForAutocomplete,
                                          SoundFields::searchableTokens,
                                          SoundFields::channelOrder,
                                          SoundFields::channelNumber,
                                          SoundFields::releaseDate,
                                          SoundFields::popularityLocal,
                                          SoundFields::ratingLocal,
                                          SoundFields::timeAdded,
                                          SoundFields::timeModified,
                                          SoundFields::iXML,
                                          SoundFields::bwavDescription,
                                          SoundFields::bwavOriginator,
                                          SoundFields::bwavOriginatorRef,
                                          SoundFields::bwavOriginationDate,
                                          SoundFields::bwavOriginationTime,
                                          SoundFields::bwavCodingHistory,
                                          SoundFields::version,
                                          SoundFields::previewUrl,
                                          SoundFields::downloadUrl,
                                          SoundFields::waveformPreview,
                                          SoundFields::artworkUrl,
                                          SoundFields::userLib,
                                          SoundFields::userId,
                                          SoundFields::collectionsToSync,
                                          SoundFields::targetCollection,
                                          SoundFields::userFlagGroup,
                                          SoundFields::userFlagIndex,
                                          SoundFields::sourceId };
    ASSERT_EQ ((int) std::size (declared), 87);
    for (size_t i = 0; i < std::size (declared); ++i)
        EXPECT_EQ (declared[i].toString(), juce::String (expectedIdentifiers[i]));

    // Pooled: equal names are one identifier; other capitals are another.
    EXPECT_EQ (SoundFields::key, KeyDocumentFields::key);
    EXPECT_EQ (SoundFields::key, juce::Identifier ("key"));
    EXPECT_NE (SoundFields::key, juce::Identifier ("Key"));
    EXPECT_EQ (SoundFields::collectionId.toString(), ShareKeys::collectionId);
    EXPECT_EQ (SoundFields::libraryId.toString(), ShareKeys::libraryId);
}

TEST (StopWords, ListAndMembership)
{
    ASSERT_EQ (stopWords.size(), 174);
    ASSERT_EQ ((int) std::size (expectedStopWords), 174);
    for (int i = 0; i < stopWords.size(); ++i)
        EXPECT_EQ (stopWords[i], juce::String (expectedStopWords[i]));

    EXPECT_TRUE (stopWords.contains ("the"));
    EXPECT_FALSE (stopWords.contains ("The"));
    for (auto w : { "it's", "its", "it" })
        EXPECT_TRUE (stopWords.contains (w)) << w;
}
