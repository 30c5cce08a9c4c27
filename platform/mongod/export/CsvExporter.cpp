/*
 * Turns BSON documents into CSV text, returning each line as a string that ends in a newline. The
 * header and the rows walk the same field list in the same order, which keeps values under their
 * column names. A row looks up each dotted path, renders the value as plain text, and only then
 * applies CSV quoting.
 */
#include "CsvExporter.h"

#include "BsonView.h"
#include "JsonWriter.h"
#include "Matcher.h"

#include <cstring>

using mongod::BsonView;
using mongod::JsonWriter;

CsvExporter::CsvExporter (std::vector<std::string> fieldNames)
    : fields (std::move (fieldNames))
{
}

std::vector<std::string> CsvExporter::splitFields (const std::string& list)
{
    // Quotes group text and are dropped from the result: a,"b,c" gives the two names a and b,c.
    // Spaces are kept.
    std::vector<std::string> out;
    std::string cur;
    bool inQuotes = false;
    for (char c : list)
    {
        if (c == '"')
        {
            inQuotes = ! inQuotes;
            continue;
        }
        if (c == ',' && ! inQuotes)
        {
            out.push_back (cur);
            cur.clear();
            continue;
        }
        cur.push_back (c);
    }
    // The last name has no comma after it, so it is added here; an empty list therefore yields one
    // empty name.
    out.push_back (cur);
    return out;
}

std::string CsvExporter::quote (const std::string& cell)
{
    // Cells without a comma, quote or line break go out unchanged.
    if (cell.find_first_of (",\"\r\n") == std::string::npos)
        return cell;
    std::string out = "\"";
    for (char c : cell)
    {
        // An inner quote is doubled, so a"b becomes "a""b".
        if (c == '"')
            out += "\"\"";
        else
            out.push_back (c);
    }
    return out + "\"";
}

std::string CsvExporter::header() const
{
    std::string out;
    for (size_t i = 0; i < fields.size(); ++i)
    {
        if (i)
            out += ",";
        out += quote (fields[i]);
    }
    return out + "\n";
}

std::string CsvExporter::cell (const bson_t* doc, const std::string& path) const
{
    BsonView cur = BsonView::document (bson_get_data (doc), doc->len);
    for (const std::string& part : mongod::Matcher::splitPath (path))
    {
        // A path that runs through a scalar, or names a missing key, gives an empty cell, just as
        // null does.
        if (! cur.isDocOrArray())
            return "";
        bson_iter_t it;
        if (! cur.initIter (&it) || ! bson_iter_find_w_len (&it, part.data(), (int) part.size()))
            return "";
        cur = BsonView::fromIter (&it);
    }
    switch (cur.type)
    {
        case BSON_TYPE_EOD:
        case BSON_TYPE_NULL:
        case BSON_TYPE_UNDEFINED:
            return "";
        case BSON_TYPE_UTF8:
        case BSON_TYPE_SYMBOL:
            return cur.str();
        case BSON_TYPE_BOOL:
            return cur.b ? "true" : "false";
        case BSON_TYPE_INT32:
        case BSON_TYPE_INT64:
            return std::to_string (cur.i);
        case BSON_TYPE_DOUBLE:
        case BSON_TYPE_DECIMAL128:
            return JsonWriter::number (cur.d);
        case BSON_TYPE_DATE_TIME:
            return JsonWriter::isoDate (cur.i);
        case BSON_TYPE_OID:
        {
            bson_oid_t oid;
            memcpy (oid.bytes, cur.raw, 12);
            // 24 hex digits plus the terminating NUL.
            char hex[25];
            bson_oid_to_string (&oid, hex);
            return std::string ("ObjectId(") + hex + ")";
        }
        default:
            // JSON text may contain commas and quotes, which row() escapes through quote().
            return JsonWriter::value (cur);
    }
}

std::string CsvExporter::row (const bson_t* doc) const
{
    std::string out;
    for (size_t i = 0; i < fields.size(); ++i)
    {
        if (i)
            out += ",";
        out += quote (cell (doc, fields[i]));
    }
    return out + "\n";
}
