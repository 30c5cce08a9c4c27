#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

// Reads comma-separated values from a stream one row at a time (RFC 4180):
// fields may be quoted with double quotes, a quoted field may hold commas,
// line breaks and doubled quotes (""), rows end with LF, CRLF or a lone CR. A UTF-8
// byte-order mark at the start is skipped. The first row is the header; each
// later row is checked against its width. Only the current row is held in
// memory, so a large file costs no more than its longest row.
//
// Malformed input never stops the reader: a row is returned with a problem
// that says what was wrong, and reading goes on with the next line.
class CsvReader
{
public:
    enum class Problem
    {
        none,
        wrongWidth, // more or fewer fields than the header
        unterminatedQuote, // a quoted field still open at the end of the input
        textAfterQuote, // characters between a closing quote and the next separator
    };

    struct Row
    {
        std::vector<std::string> fields;
        int64_t lineNumber = 0; // the line the row starts on, from 1
        Problem problem = Problem::none;
    };

    explicit CsvReader (std::istream& input, char separator = ',');

    // Reads the header row (once, before the first readRow). False when the
    // input holds no row at all.
    bool readHeader();
    const std::vector<std::string>& getHeader() const { return header; }

    // The next data row; false at the end of the input. Lines that are
    // completely empty are skipped.
    bool readRow (Row& row);

    static const char* describe (Problem problem);

private:
    bool readRecord (Row& row);
    int get();
    int peek();

    std::istream& in;
    const char separator;
    std::vector<std::string> header;
    bool headerRead = false;
    bool startChecked = false;
    int64_t line = 1;
    std::string pending; // bytes read ahead while looking for a byte-order mark
    size_t pendingPos = 0;
};
