#include "search/SearchLog.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

// A record is its filter's text with every line ended by CR LF (a CR LF
// stays one), then an empty line, 20 hyphens and an empty line.
TEST (SearchLog, ARecordEndsEveryLineWithCrLf)
{
    const std::pair<const char*, const char*> cases[] = {
        { R"({ "a" : 1 })", "{ \"a\" : 1 }\r\n\r\n--------------------\r\n\r\n" },
        { "one\ntwo\r\nthree", "one\r\ntwo\r\nthree\r\n\r\n--------------------\r\n\r\n" },
        { "", "\r\n\r\n--------------------\r\n\r\n" },
    };
    for (const auto& [filter, record] : cases)
        EXPECT_EQ (SearchLog::recordFor (filter), record) << filter;
}

// Records appended from several threads at once reach the file whole, each
// thread's in the order it appended them; a removal comes in order with
// them, and what is appended after it starts a new file.
TEST (SearchLog, RecordsArriveWholeAndInOrderAndARemovalStartsANewFile)
{
    SearchLog::deleteFile();
    constexpr int threads = 4, each = 200;
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t)
        writers.emplace_back (
            [t]
            {
            for (int i = 0; i < each; ++i)
                SearchLog::append ("{ \"thread\" : " + juce::String (t) + ", \"n\" : " + juce::String (i) + " }");
        });
    for (auto& w : writers)
        w.join();
    SearchLog::waitUntilWritten();

    const auto text = SearchLog::getFile().loadFileAsString();
    juce::StringArray records;
    records.addTokens (text, "\r\n", {});
    records.removeEmptyStrings();
    records.removeString ("--------------------");
    ASSERT_EQ (records.size(), threads * each);
    std::vector<int> next (threads, 0);
    juce::String wanted;
    for (const auto& r : records)
    {
        const int t = r.fromFirstOccurrenceOf ("\"thread\" : ", false, false).getIntValue();
        ASSERT_TRUE (juce::isPositiveAndBelow (t, threads)) << r;
        EXPECT_EQ (r, "{ \"thread\" : " + juce::String (t) + ", \"n\" : " + juce::String (next[(size_t) t]++) + " }");
        wanted << SearchLog::recordFor (r);
    }
    EXPECT_EQ (text, wanted) << "a record was cut or joined with another";

    SearchLog::append ("{ \"before\" : 1 }");
    SearchLog::deleteFile();
    EXPECT_FALSE (SearchLog::getFile().exists());
    SearchLog::append ("{ \"after\" : 1 }");
    SearchLog::waitUntilWritten();
    EXPECT_EQ (SearchLog::getFile().loadFileAsString(), juce::String (SearchLog::recordFor ("{ \"after\" : 1 }")));
}
