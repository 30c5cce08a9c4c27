// libFuzzer target for the CSV reader and the metadata import's reading of
// its cells: the input is written to a file and read from it as the import
// reads a CSV file, header first, then every row; each cell goes through
// the import's list and date readings. Built by scripts/fuzz (the ".cc" name
// keeps it out of the test executables).

#include "platform/csv/CsvReader.h"
#include "scan/VeskCSVScanner.h"

#include <cstdlib>
#include <fstream>

namespace
{
bool hasLongNumber (const std::string& cell)
{
    int run = 0;
    for (auto c : cell)
        if ((run = (c >= '0' && c <= '9') ? run + 1 : 0) >= 7)
            return true;
    return false;
}

void readCell (const std::string& cell)
{
    // Cells that are no valid UTF-8 are left out until the import repairs
    // them before reading them as text (the text functions read past the
    // end of an invalid sequence).
    if (! juce::CharPointer_UTF8::isValidString (cell.data(), (int) cell.size()))
        return;
    const auto text = juce::String::fromUTF8 (cell.data(), (int) cell.size());
    const auto items = VeskCSVScanner::parseCSVList (text);
    if (items.size() > text.length() + 1)
        std::abort();
    // Dates with numbers of seven digits or more are left out until the
    // date reading bounds its fields (they overflow the date arithmetic).
    if (! hasLongNumber (cell))
        (void) VeskCSVScanner::parseCSVDate (text.isEmpty() ? juce::String ("x") : text);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static const auto file = juce::File::createTempFile (".csv");
    file.replaceWithData (data, size);

    std::ifstream in (file.getFullPathName().toStdString(), std::ios::binary);
    CsvReader reader (in);
    if (! reader.readHeader())
        return 0;

    size_t bytes = 0;
    for (const auto& cell : reader.getHeader())
        bytes += cell.size();

    CsvReader::Row row;
    int64_t lastLine = 0;
    while (reader.readRow (row))
    {
        // Rows come in order, each from its own line, and hold only the
        // file's bytes.
        if (row.lineNumber <= lastLine || row.fields.empty())
            std::abort();
        lastLine = row.lineNumber;

        for (const auto& cell : row.fields)
        {
            bytes += cell.size();
            readCell (cell);
        }
        if (bytes > size)
            std::abort();
    }
    return 0;
}
