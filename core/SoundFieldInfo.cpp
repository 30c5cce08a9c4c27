/*
 * Holds the table of sound fields and answers questions about it: which field a column shows,
 * which column holds the normalized twin, and which fields are exported, shown or internal.
 * getSoundFieldSchema builds the table, and the column lookup, the export names and the visible
 * fields are computed by walking it. The twin pairs, the lookup ranges, the searchable fields and
 * the internal names are separate hand-written lists, so a new field may need an entry in several
 * places. No state is kept between calls. valueFromText stands apart and turns text into a value
 * of a field's type.
 */
#include "core/SoundFieldInfo.h"

#include "core/SoundFields.h"

#include <iterator>

// Converts without reporting errors. The numeric cases use JUCE's lenient parsing, which reads the
// leading number and ignores what follows: "48000 Hz" becomes 48000 as int32, and text without a
// leading number becomes 0. A caller that must tell a real 0 from unusable text has to check the
// text beforehand.
juce::var SoundFieldInfo::valueFromText (const juce::String& text, ValueType type)
{
    switch (type)
    {
        case ValueType::text:
            return text;
        case ValueType::int64:
            return text.getLargeIntValue();
        case ValueType::int32:
            return text.getIntValue();
        case ValueType::real:
            return text.getDoubleValue();
        // Everything except the empty text, "0" and "false" counts as true. The comparison is
        // exact, so "1", "yes" and also "False" give true.
        case ValueType::boolean:
            return ! (text.isEmpty() || text == "0" || text == "false");
        // A time is carried as a plain 64-bit integer, parsed just like int64, and not as a
        // formatted date.
        case ValueType::time:
            return text.getLargeIntValue();
        case ValueType::list:
        {
            juce::StringArray items;
            // Commas inside double quotes do not split, and the quotes stay in the item: a,"b,c"
            // gives the two items a and "b,c". Spaces around items are kept too. An empty text
            // gives an empty list, not a list with one empty item.
            items.addTokens (text, ",", "\"");
            juce::Array<juce::var> values;
            for (const auto& item : items)
                values.add (item);
            return values;
        }
    }
    // Reached only when the type holds a value that no case above handles; the text is then passed
    // on unconverted.
    return text;
}

// Builds the whole table anew on each call and returns it by value, so a caller may change its
// copy freely, but should keep the result instead of calling this repeatedly in a loop. The number
// after the field is its column id. These ids are unique but not in row order: column 56 stands
// between 6 and 57, ahead of 9. Rows must therefore be found by column id and never by position.
// Ids 80, 85 and 86 have no row.
juce::Array<SoundFieldInfo> getSoundFieldSchema()
{
    const SoundFieldInfo rows[] = {
        { SoundFields::veskUUID, 2, "UUID", false, 80, true, false, false, SoundFieldInfo::ValueType::text },
        { SoundFields::filename, 3, "File Name", true, 430, false, false, false, SoundFieldInfo::ValueType::text },
        { SoundFields::filename_normalized, 4, "File Name (normalized)", true, 430, true, false, false, SoundFieldInfo::ValueType::text },
        { SoundFields::description, 7, "Description", true, 400, false, true, false, SoundFieldInfo::ValueType::text },
        { SoundFields::description_normalized, 8, "Description (normalized)", true, 400, true, false, false, SoundFieldInfo::ValueType::text },
        { SoundFields::category, 5, "Category", true, 100, false, true, false, SoundFieldInfo::ValueType::text },
        { SoundFields::category_normalized, 6, "Category (Normalized)", true, 100, true, true, false, SoundFieldInfo::ValueType::text },
        { SoundFields::subcategory, 56, "Subcategory", true, 100, false, true, false, SoundFieldInfo::ValueType::text },
        { SoundFields::subcategory_normalized, 57, "Subcategory (normalized)", true, 100, true, false, false, SoundFieldInfo::ValueType::text },
        { SoundFields::durationSeconds, 9, "Duration", true, 100, false, false, false, SoundFieldInfo::ValueType::real },
        { SoundFields::library, 16, "Library", true, 200, false, true, false, SoundFieldInfo::ValueType::text },
        { SoundFields::library_normalized, 17, "Library (normalized)", true, 200, true, true, false, SoundFieldInfo::ValueType::text },
        { SoundFields::fileType, 10, "File Type", false, 100, false, false, false, SoundFieldInfo::ValueType::text },
        { SoundFields::bitDepth, 11, "Bit Depth", true, 100, false, false, false, SoundFieldInfo::ValueType::int32 },
        { SoundFields::sampleRate, 12, "Sample Rate", true, 100, false, false, false, SoundFieldInfo::ValueType::int32 },
        { SoundFields::dirty, 76, "Dirty", false, 100, true, false, false, SoundFieldInfo::ValueType::int32 },
        { SoundFields::multimono, 77, "Multimono", false, 100, true, false, false, SoundFieldInfo::ValueType::int32 },
        { SoundFields::multimonoFiles, 78, "Multimono Files", false, 100, true, false, false, SoundFieldInfo::ValueType::list },
        { SoundFields::maintenanceTransaction, 79, "Maintenance Transaction", false, 100, true, false, false, SoundFieldInfo::ValueType::text },
        { SoundFields::filePath, 13, "Path", false, 100, false, false, false, SoundFieldInfo::ValueType::text },
        { SoundFields::filePath_normalized, 14, "Path (normalized)", false, 100, true, false, false, SoundFieldInfo::ValueType::text },
        { SoundFields::fileModified, 15, "File Modified Time", false, 100, false, false, false, SoundFieldInfo::ValueType::text },
        { SoundFields::libraryId, 18, "LibraryId", false, 200, true, false, false, SoundFieldInfo::ValueType::text },
        { SoundFields::collectionId, 22, "CollectionId", false, 200, true, false, false, SoundFieldInfo::ValueType::text },
        { SoundFields::artist, 23, "Artist", false, 100, false, true, false, SoundFieldInfo::ValueType::text },
        { SoundFields::artist_normalized, 24, "Artist (normalized)", false, 100, true, true, false, SoundFieldInfo::ValueType::text },
        { SoundFields::searchable, 25, "Searchable", false, 100, true, false, false, SoundFieldInfo::ValueType::text },
        { SoundFields::searchableForAutocomplete, 26, "Searchable For Autocomplete", false, 100, true, false, false, SoundFieldInfo::ValueType::text },
        { SoundFields::searchableTokens, 27, "Searchable Tokens", false, 100, true, false, false, SoundFieldInfo::ValueType::text },
        { SoundFields::channelOrder, 28, "Channel Names", false, 200, false, true, false, SoundFieldInfo::ValueType::text },
        { SoundFields::channelNumber, 29, "Channel Number", false, 100, false, false, false, SoundFieldInfo::ValueType::int32 },
        { SoundFields::keywords, 30, "Keywords", false, 100, false, true, false, SoundFieldInfo::ValueType::text },
        { SoundFields::keywords_normalized, 31, "Keywords (normalized)", false, 100, true, true, false, SoundFieldInfo::ValueType::text },
        { SoundFields::publisher, 32, "Publisher", false, 100, false, true, false, SoundFieldInfo::ValueType::text },
        { SoundFields::publisher_normalized, 33, "Publisher (normalized)", false, 100, true, true, false, SoundFieldInfo::ValueType::text },
        { SoundFields::location, 34, "Location", false, 100, false, true, false, SoundFieldInfo::ValueType::text },
        { SoundFields::location_normalized, 35, "Location (normalized)", false, 100, true, true, false, SoundFieldInfo::ValueType::text },
        { SoundFields::notes, 36, "Notes", false, 100, false, true, false, SoundFieldInfo::ValueType::text },
        { SoundFields::notes_normalized, 37, "Notes (normalized)", false, 100, true, true, false, SoundFieldInfo::ValueType::text },
        { SoundFields::url, 38, "URL", false, 100, false, true, false, SoundFieldInfo::ValueType::text },
        { SoundFields::url_normalized, 39, "URL (normalized)", false, 100, true, true, false, SoundFieldInfo::ValueType::text },
        { SoundFields::album, 40, "Album", false, 100, false, true, false, SoundFieldInfo::ValueType::text },
        { SoundFields::album_normalized, 41, "Album (normalized)", false, 100, true, false, false, SoundFieldInfo::ValueType::text },
        { SoundFields::genre, 42, "Genre", false, 100, false, true, false, SoundFieldInfo::ValueType::text },
        { SoundFields::genre_normalized, 43, "Genre (normalized)", false, 100, true, false, false, SoundFieldInfo::ValueType::text },
        { SoundFields::originalFilename, 44, "Original Filename", false, 100, false, true, false, SoundFieldInfo::ValueType::text },
        { SoundFields::originalFilename_normalized, 45, "Original Filename (normalized)", false, 100, true, false, false, SoundFieldInfo::ValueType::text },
        { SoundFields::key, 46, "Key", false, 100, false, true, false, SoundFieldInfo::ValueType::text },
        { SoundFields::key_normalized, 47, "Key (normalized)", false, 100, true, false, false, SoundFieldInfo::ValueType::text },
        { SoundFields::microphone, 48, "Microphone", false, 100, false, true, false, SoundFieldInfo::ValueType::text },
        { SoundFields::microphone_normalized, 49, "Microphone (normalized)", false, 100, true, false, false, SoundFieldInfo::ValueType::text },
        { SoundFields::scene, 50, "Scene", false, 100, false, true, false, SoundFieldInfo::ValueType::text },
        { SoundFields::scene_normalized, 51, "Scene (normalized)", false, 100, true, false, false, SoundFieldInfo::ValueType::text },
        { SoundFields::project, 52, "Project", false, 100, false, true, false, SoundFieldInfo::ValueType::text },
        { SoundFields::project_normalized, 53, "Project (normalized)", false, 100, true, false, false, SoundFieldInfo::ValueType::text },
        { SoundFields::soundID, 54, "Sound", false, 100, false, true, false, SoundFieldInfo::ValueType::text },
        { SoundFields::soundID_normalized, 55, "Sound (normalized)", false, 100, true, false, false, SoundFieldInfo::ValueType::text },
        { SoundFields::take, 58, "Take", false, 100, false, true, false, SoundFieldInfo::ValueType::text },
        { SoundFields::take_normalized, 59, "Take (normalized)", false, 100, true, false, false, SoundFieldInfo::ValueType::text },
        { SoundFields::userComments, 60, "User Comments", false, 100, false, true, false, SoundFieldInfo::ValueType::text },
        { SoundFields::userComments_normalized, 61, "User Comments (normalized)", false, 100, true, false, false, SoundFieldInfo::ValueType::text },
        { SoundFields::bpm, 62, "BPM", false, 100, false, true, false, SoundFieldInfo::ValueType::text },
        { SoundFields::bpm_normalized, 63, "BPM (normalized)", false, 100, true, false, false, SoundFieldInfo::ValueType::text },
        { SoundFields::releaseDate, 64, "Release Date", false, 100, false, true, false, SoundFieldInfo::ValueType::text },
        { SoundFields::popularityLocal, 65, "Popularity", false, 100, false, false, false, SoundFieldInfo::ValueType::int64 },
        { SoundFields::ratingLocal, 66, "Rating", false, 100, true, false, false, SoundFieldInfo::ValueType::int32 },
        { SoundFields::timeAdded, 67, "Time Added", false, 100, false, false, false, SoundFieldInfo::ValueType::time },
        { SoundFields::timeModified, 68, "Time Modified", false, 100, false, false, false, SoundFieldInfo::ValueType::time },
        { SoundFields::iXML, 69, "iXML", false, 100, true, false, true, SoundFieldInfo::ValueType::text },
        { SoundFields::bwavDescription, 70, "bwavDescription", false, 100, true, false, true, SoundFieldInfo::ValueType::text },
        { SoundFields::bwavOriginator, 71, "bwavOriginator", false, 100, true, false, true, SoundFieldInfo::ValueType::text },
        { SoundFields::bwavOriginatorRef, 72, "bwavOriginatorRef", false, 100, true, false, true, SoundFieldInfo::ValueType::text },
        { SoundFields::bwavOriginationDate, 73, "bwavOriginationDate", false, 100, true, false, true, SoundFieldInfo::ValueType::text },
        { SoundFields::bwavOriginationTime, 74, "bwavOriginationTime", false, 100, true, false, true, SoundFieldInfo::ValueType::text },
        { SoundFields::bwavCodingHistory, 75, "bwavCodingHistory", false, 100, true, true, true, SoundFieldInfo::ValueType::text },
        { SoundFields::previewUrl, 81, "previewUrl", false, 100, true, false, false, SoundFieldInfo::ValueType::text },
        { SoundFields::downloadUrl, 82, "downloadUrl", false, 100, true, false, false, SoundFieldInfo::ValueType::text },
        { SoundFields::waveformPreview, 83, "waveformPreview", false, 100, true, false, false, SoundFieldInfo::ValueType::text },
        { SoundFields::artworkUrl, 84, "artworkUrl", false, 100, true, false, false, SoundFieldInfo::ValueType::text },
        { SoundFields::userLib, 19, "userLibs", false, 100, true, false, false, SoundFieldInfo::ValueType::list },
        { SoundFields::userId, 20, "userId", false, 100, true, false, false, SoundFieldInfo::ValueType::text },
        { SoundFields::collectionsToSync, 21, "collectionsToSync", false, 100, true, false, false, SoundFieldInfo::ValueType::list },
        { SoundFields::targetCollection, 87, "", true, 18, false, false, false, SoundFieldInfo::ValueType::int32 },
        { SoundFields::userFlagGroup, 88, "userFlagGroup", false, 0, true, false, false, SoundFieldInfo::ValueType::int32 },
        { SoundFields::userFlagIndex, 89, "Tag", true, 18, false, true, false, SoundFieldInfo::ValueType::int32 },
        { SoundFields::sourceId, 90, "sourceId", false, 0, true, false, false, SoundFieldInfo::ValueType::text },
    };
    // The count is taken from the array itself, so rows can be added or removed without adjusting
    // a number.
    return juce::Array<SoundFieldInfo> (rows, (int) std::size (rows));
}

// Relies on the numbering rule that a normalized field has the column id right after its plain
// field. Column 3 (filename) gives 4 (filename_normalized). A column without a twin, such as 9,
// comes back unchanged, and so does one that is already normalized, such as 4, which makes it
// harmless to apply this twice. A new twin pair needs adjacent ids in the schema and its first id
// in the list below.
int getNormalizedColumnId (int columnId)
{
    // The first column of every twin pair; the twin is the next column.
    static constexpr int pairs[] = { 3, 5, 7, 13, 16, 23, 30, 32, 34, 36, 38, 40, 42, 44, 46, 48, 50, 52, 54, 56, 58, 60, 62 };
    for (auto first : pairs)
        if (first == columnId)
            return columnId + 1;

    return columnId;
}

// Gives the field shown by a column, or nullopt when the column is not open to this lookup. Having
// a schema row is not enough: the id must also lie in one of the ranges below. Each lookup within
// the ranges builds the schema again and searches it from the start.
std::optional<juce::Identifier> findFieldForColumn (int columnId)
{
    auto inRange = [columnId] (int low, int high) { return columnId >= low && columnId <= high; };

    // The version field has no row in the schema, so the search below could not find it.
    if (columnId == 80)
        return SoundFields::version;

    // Each id inside these ranges has a row. Left out although they have one are 19 to 21, 26, 27,
    // 70 to 75, 79 and 84, so column 70 gives nullopt while 69 gives iXML. A new column outside
    // the ranges stays unknown here until they are extended.
    if (inRange (2, 18) || inRange (22, 25) || inRange (28, 69) || inRange (76, 78) || inRange (81, 83) || inRange (87, 90))
    {
        for (const auto& row : getSoundFieldSchema())
            if (row.columnId == columnId)
                return row.field;
    }

    return std::nullopt;
}

// Text form of the lookup above for callers that need a plain string. A column without a result
// gives unknownFieldIdentifier, so compare with that constant to detect a failed lookup.
juce::String getFieldIdentifierForColumn (int columnId)
{
    const auto field = findFieldForColumn (columnId);
    return field ? field->toString() : unknownFieldIdentifier;
}

// Lists the field names in schema order, leaving out the normalized twins. The choice rests on the
// name's ending alone, with exact case, so a new normalized field must keep the "_normalized"
// suffix to stay out. The internal flag is not consulted, so internal rows are included, while
// version is missing because it has no row.
juce::StringArray getExportFieldNames()
{
    juce::StringArray names;
    for (const auto& row : getSoundFieldSchema())
        if (! row.field.toString().endsWith ("_normalized"))
            names.add (row.field.toString());
    return names;
}

// A fixed choice of ten plain fields, none of them a normalized twin. It does not depend on the
// schema's flags, so a field added to the table does not turn up here by itself.
juce::Array<juce::Identifier> getSearchableSourceFields()
{
    return { SoundFields::filename, SoundFields::artist,      SoundFields::description, SoundFields::library,      SoundFields::category,
             SoundFields::notes,    SoundFields::subcategory, SoundFields::keywords,    SoundFields::userComments, SoundFields::microphone };
}

// Filters on the internal flag of each row and keeps the schema order. The full rows are returned,
// so callers have the column id and the other settings at hand without a second lookup.
juce::Array<SoundFieldInfo> getUserVisibleFields()
{
    juce::Array<SoundFieldInfo> rows;
    for (const auto& row : getSoundFieldSchema())
        if (! row.internal)
            rows.add (row);
    return rows;
}

// Names a fixed set of fields and does not read the internal flag that getUserVisibleFields
// filters on. The two are maintained separately, so changing a row's flag has no effect here. The
// list also holds version, which could not come from the schema, whereas the normalized twins,
// iXML and the bwav fields are not in it.
juce::StringArray getInternalFieldNames()
{
    juce::StringArray names;
    // Walks pointers to the identifiers, so none is copied just to read its name.
    for (const auto* field : { &SoundFields::searchable,      &SoundFields::searchableTokens, &SoundFields::searchableForAutocomplete,
                               &SoundFields::veskUUID,        &SoundFields::version,          &SoundFields::maintenanceTransaction,
                               &SoundFields::dirty,           &SoundFields::previewUrl,       &SoundFields::downloadUrl,
                               &SoundFields::waveformPreview, &SoundFields::libraryId,        &SoundFields::collectionId,
                               &SoundFields::userLib,         &SoundFields::userId,           &SoundFields::collectionsToSync,
                               &SoundFields::artworkUrl,      &SoundFields::targetCollection, &SoundFields::userFlagIndex,
                               &SoundFields::userFlagGroup,   &SoundFields::sourceId })
        names.add (field->toString());
    return names;
}
