/*
 * Parsing rests on one character of lookahead over two sources: get() and peek() first serve the
 * bytes read ahead for the byte-order mark check, then the stream. readRecord() builds a record
 * from them, for the header and the data rows alike, while get() keeps the line count. readRow()
 * reads the header first if that was not tried yet, then compares the record's width with it. The
 * stream is held by reference, so it must outlive the reader.
 */
#include "platform/csv/CsvReader.h"

CsvReader::CsvReader (std::istream& input, char sep)
    : in (input)
    , separator (sep)
{
}

// A CR directly before an LF is not counted, because the LF is: "a\r\nb" moves line from 1 to 2,
// not to 3. Pending bytes go through unsigned char so that 0xFF stays 255 and is not mistaken for
// the end of the input.
int CsvReader::get()
{
    int c;
    if (pendingPos < pending.size())
        c = static_cast<unsigned char> (pending[pendingPos++]);
    else
        c = in.get();
    // A line ends with LF, CR LF or a lone CR (as rows do).
    if (c == '\n' || (c == '\r' && peek() != '\n'))
        ++line;
    return c;
}

int CsvReader::peek()
{
    if (pendingPos < pending.size())
        return static_cast<unsigned char> (pending[pendingPos]);
    return in.peek();
}

const char* CsvReader::describe (Problem problem)
{
    switch (problem)
    {
        case Problem::none:
            return "ok";
        case Problem::wrongWidth:
            return "wrong number of fields";
        case Problem::unterminatedQuote:
            return "unterminated quoted field";
        case Problem::textAfterQuote:
            return "text after a closing quote";
    }
    return "unknown";
}

bool CsvReader::readRecord (Row& row)
{
    if (! startChecked)
    {
        startChecked = true;
        char got[3];
        in.read (got, 3);
        pending.assign (got, static_cast<size_t> (in.gcount()));
        // Input shorter than three bytes, such as "a\n", sets failbit too; the bytes that did
        // arrive stay in pending and are parsed as usual.
        if (in.gcount() < 3)
            in.clear (in.rdstate() & ~std::ios::failbit);
        if (pending == "\xEF\xBB\xBF")
            pending.clear();
    }

    row.fields.clear();
    row.problem = Problem::none;

    for (;;)
    {
        // Skip completely empty lines between records.
        while (peek() == '\r' || peek() == '\n')
        {
            const auto c = get();
            if (c == '\r' && peek() == '\n')
                get();
        }
        if (peek() == std::char_traits<char>::eof())
            return false;
        break;
    }

    // Taken before the fields are read, as line breaks inside quotes move line further.
    row.lineNumber = line;
    std::string field;

    for (;;)
    {
        auto c = get();
        // A quote has a meaning only at the start of a field; in a"b it is kept as a plain
        // character.
        if (c == '"' && field.empty())
        {
            // A quoted field.
            for (;;)
            {
                c = get();
                if (c == std::char_traits<char>::eof())
                {
                    row.problem = Problem::unterminatedQuote;
                    row.fields.push_back (std::move (field));
                    return true;
                }
                if (c == '"')
                {
                    if (peek() == '"')
                    {
                        get();
                        field.push_back ('"');
                        continue;
                    }
                    break;
                }
                field.push_back (static_cast<char> (c));
            }
            // After the closing quote: a separator, a line end or the end.
            c = get();
            while (c != std::char_traits<char>::eof() && c != separator && c != '\n' && c != '\r')
            {
                if (row.problem == Problem::none)
                    row.problem = Problem::textAfterQuote;
                field.push_back (static_cast<char> (c));
                c = get();
            }
        }
        else
        {
            while (c != std::char_traits<char>::eof() && c != separator && c != '\n' && c != '\r')
            {
                field.push_back (static_cast<char> (c));
                c = get();
            }
        }

        row.fields.push_back (std::move (field));
        field.clear();

        // A separator always starts another field, so "a," at the end of the input gives "a" and
        // an empty field.
        if (c == separator)
            continue;
        if (c == '\r' && peek() == '\n')
            get();
        return true;
    }
}

bool CsvReader::readHeader()
{
    // Set before reading, so that readRow() does not try again after an empty input.
    headerRead = true;
    Row row;
    if (! readRecord (row))
        return false;
    header = std::move (row.fields);
    return true;
}

bool CsvReader::readRow (Row& row)
{
    if (! headerRead)
        readHeader();
    if (! readRecord (row))
        return false;
    // A quoting problem found by readRecord() is kept rather than replaced by the width check.
    if (row.problem == Problem::none && row.fields.size() != header.size())
        row.problem = Problem::wrongWidth;
    return true;
}
