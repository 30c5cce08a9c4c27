#pragma once

#include <bson/bson.h>

#include <string>
#include <vector>

// Turns documents into CSV rows: RFC 4180 quoting, empty cells for missing
// fields, numbers and booleans as written, dates as ISO-8601 UTC with
// milliseconds, arrays and documents as compact JSON.
class CsvExporter
{
public:
    explicit CsvExporter (std::vector<std::string> fieldNames);
    std::string header() const;
    std::string row (const bson_t* doc) const;
    static std::string quote (const std::string& cell);
    static std::vector<std::string> splitFields (const std::string& list);

private:
    std::string cell (const bson_t* doc, const std::string& path) const;
    std::vector<std::string> fields;
};
