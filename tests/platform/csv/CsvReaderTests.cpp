/*
 * Feeds short in-memory texts to CsvReader and compares the fields, problem codes and line numbers
 * it returns. The header is read first and rows are then pulled until readRow returns false;
 * readAll wraps that sequence, while the empty-input and long-stream tests drive the reader
 * themselves. A malformed row comes back as a row with a problem code, so reading can go on behind
 * it.
 */
#include "platform/csv/CsvReader.h"

#include <gtest/gtest.h>

#include <sstream>

namespace
{
using Rows = std::vector<CsvReader::Row>;

// The result of readHeader is dropped here, so a text without a header row shows up as an empty
// header and not as a failure. One Row object is reused for the whole loop and push_back copies
// it, which keeps earlier rows intact.
Rows readAll (const std::string& text, std::vector<std::string>* header = nullptr)
{
    std::istringstream in (text);
    CsvReader reader (in);
    reader.readHeader();
    if (header != nullptr)
        *header = reader.getHeader();
    Rows rows;
    CsvReader::Row row;
    while (reader.readRow (row))
        rows.push_back (row);
    return rows;
}

using Fields = std::vector<std::string>;
} // namespace

TEST (CsvReader, QuotingFollowsTheRfc)
{
    struct Case
    {
        const char* body;
        Fields fields;
    };
    // Every body has two fields because the header "h1,h2" sets the expected width. In the third
    // case the outer quotes go and each doubled quote becomes one, which leaves say "hi" as the
    // field. In the fifth, the comma before the line break opens a second, empty field.
    const Case cases[] = {
        { "a,b\n", { "a", "b" } },
        { "\"a,1\",b\n", { "a,1", "b" } },
        { "\"say \"\"hi\"\"\",b\n", { "say \"hi\"", "b" } },
        { "\"two\nlines\",b\n", { "two\nlines", "b" } },
        { "\"\",\n", { "", "" } },
        { "a,b", { "a", "b" } }, // no final line break
        { "a,b\r\n", { "a", "b" } },
        { "x\"y,b\n", { "x\"y", "b" } }, // a quote inside an unquoted field is kept
    };
    for (const auto& c : cases)
    {
        const auto rows = readAll (std::string ("h1,h2\n") + c.body);
        ASSERT_EQ (rows.size(), 1u) << c.body;
        EXPECT_EQ (rows[0].fields, c.fields) << c.body;
        EXPECT_EQ (rows[0].problem, CsvReader::Problem::none) << c.body;
    }
}

TEST (CsvReader, HeaderRowAndByteOrderMark)
{
    Fields header;
    const auto rows = readAll ("\xEF\xBB\xBF"
                               "Name,Path\r\nx,y\r\n",
                               &header);
    EXPECT_EQ (header, (Fields { "Name", "Path" }));
    ASSERT_EQ (rows.size(), 1u);
    EXPECT_EQ (rows[0].fields, (Fields { "x", "y" }));

    // Input shorter than a mark is read as it is.
    readAll ("ab", &header);
    EXPECT_EQ (header, (Fields { "ab" }));

    std::istringstream empty ("");
    CsvReader reader (empty);
    EXPECT_FALSE (reader.readHeader());
    CsvReader::Row row;
    EXPECT_FALSE (reader.readRow (row));
}

TEST (CsvReader, MalformedRowsAreReportedAndReadingGoesOn)
{
    const auto rows = readAll ("a,b\n1\n1,2,3\n\"x\"y,2\n\n\nok,ok\n\"open,2\nmore\n");
    ASSERT_EQ (rows.size(), 5u);
    EXPECT_EQ (rows[0].problem, CsvReader::Problem::wrongWidth);
    EXPECT_EQ (rows[0].lineNumber, 2);
    EXPECT_EQ (rows[1].problem, CsvReader::Problem::wrongWidth);
    EXPECT_EQ (rows[1].lineNumber, 3);
    EXPECT_EQ (rows[2].problem, CsvReader::Problem::textAfterQuote);
    EXPECT_EQ (rows[3].problem, CsvReader::Problem::none);
    EXPECT_EQ (rows[3].lineNumber, 7); // empty lines are skipped but counted
    EXPECT_EQ (rows[4].problem, CsvReader::Problem::unterminatedQuote);
    EXPECT_EQ (rows[4].lineNumber, 8);
    for (const auto& r : rows)
        EXPECT_STRNE (CsvReader::describe (r.problem), "");
}

TEST (CsvReader, LargeFieldsAndNulBytesSurvive)
{
    const std::string big (1 << 20, 'z');
    std::string text = "a,b\n\"" + big + "\",x\n";
    // The explicit length of 6 keeps the NUL byte; without it the string would end after "n".
    text += std::string ("n\0l,y\n", 6);
    const auto rows = readAll (text);
    ASSERT_EQ (rows.size(), 2u);
    EXPECT_EQ (rows[0].fields[0].size(), big.size());
    EXPECT_EQ (rows[1].fields[0], std::string ("n\0l", 3));
    EXPECT_EQ (rows[1].problem, CsvReader::Problem::none);
}

TEST (CsvReader, ManyRowsStreamOneAtATime)
{
    std::stringstream in;
    in << "id,value\n";
    for (int i = 0; i < 10000; ++i)
        in << i << ",v" << i << "\n";
    CsvReader reader (in);
    ASSERT_TRUE (reader.readHeader());
    CsvReader::Row row;
    int count = 0;
    while (reader.readRow (row))
    {
        ASSERT_EQ (row.fields[0], std::to_string (count));
        ASSERT_EQ (row.lineNumber, count + 2);
        ++count;
    }
    EXPECT_EQ (count, 10000);
}

// A lone CR ends a row as LF and CR LF do, and counts as a line: the rows of
// a file with classic Mac line ends each report their own line.
TEST (CsvReader, EveryLineEndCountsForTheLineNumbers)
{
    struct Case
    {
        const char* text;
        std::vector<int64_t> lines;
    };
    const Case cases[] = {
        { "h\ra\rb\r", { 2, 3 } },
        { "h\r\na\r\nb", { 2, 3 } },
        { "h\na\r\rb\n", { 2, 4 } },
        { "h\r\"x\ry\"\rb", { 2, 4 } },
    };
    for (const auto& c : cases)
    {
        std::vector<int64_t> lines;
        for (const auto& row : readAll (c.text))
            lines.push_back (row.lineNumber);
        EXPECT_EQ (lines, c.lines) << c.text;
    }
}
