#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// One row of the sound field schema: how a sound field is shown, whether the
// user sees and edits it, and how a text value of it is converted.
struct SoundFieldInfo
{
    // How a value of the field is held in a sound record. The numbers are
    // stable.
    enum class ValueType : int
    {
        text = 0, // juce::String
        int64 = 1, // 64-bit integer
        int32 = 2, // 32-bit integer
        real = 3, // double (durations in seconds)
        boolean = 4, // bool
        time = 5, // 64-bit milliseconds since 1970-01-01 00:00 UTC
        list = 6 // array of texts
    };

    juce::Identifier field;
    int columnId = 0;
    juce::String displayName;
    bool visibleByDefault = false;
    int defaultWidth = 0;
    bool internal = false;
    bool editable = false;
    bool chunkField = false;
    ValueType valueType = ValueType::text;

    // Converts a text (a CSV cell) into a value of the given type. Time and
    // list texts are expected already in their stored form (a number of
    // milliseconds, and comma-separated texts).
    static juce::var valueFromText (const juce::String& text, ValueType type);
};

// The schema, in the order of the results columns and metadata-panel rows.
// Every call builds a fresh copy.
juce::Array<SoundFieldInfo> getSoundFieldSchema();

// The column of the lower-cased twin for the first column of a twin pair;
// every other id is returned unchanged.
int getNormalizedColumnId (int columnId);

// The field shown in a column, or none for a column id that names no field.
std::optional<juce::Identifier> findFieldForColumn (int columnId);

// The text that getFieldIdentifierForColumn gives for a column id that names
// no field.
inline const juce::String unknownFieldIdentifier { "Unknown" };

// The field identifier text shown in a column, or unknownFieldIdentifier:
// findFieldForColumn as the results table reads it.
juce::String getFieldIdentifierForColumn (int columnId);

// The fields of the schema that are not lower-cased twins, in schema order.
juce::StringArray getExportFieldNames();

// The fields whose texts make up a sound's search text, in order.
juce::Array<juce::Identifier> getSearchableSourceFields();

// The schema rows offered to the user (internal flag false), in schema order.
juce::Array<SoundFieldInfo> getUserVisibleFields();

// The fields that the CSV import never writes and the CSV export leaves out.
juce::StringArray getInternalFieldNames();
