// A stored document keeps its bytes exactly, and its copies share them
// across threads: the last reference to go frees them (the sanitizer run
// reports a leak or a double free otherwise).

#include "StoredDocument.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using mongod::DocPtr;

TEST (StoredDocumentTest, KeepsItsBytesExactly)
{
    const std::string cases[] = { std::string(), std::string ("\x05\0\0\0\0", 5), std::string (3000, '\0') + "tail", std::string (1 << 20, 'x') };
    for (const auto& bytes : cases)
    {
        const DocPtr doc = DocPtr::copyOf (bytes);
        ASSERT_TRUE (doc);
        EXPECT_EQ (doc->size(), bytes.size());
        EXPECT_EQ (doc->view(), bytes);
        EXPECT_TRUE (*doc == bytes);
        EXPECT_FALSE (*doc == bytes + "!");
    }
}

TEST (StoredDocumentTest, CopiesShareTheBytesAndOutliveTheOriginal)
{
    DocPtr original = DocPtr::copyOf (std::string ("shared bytes"));
    const auto* bytes = original.get();
    std::vector<DocPtr> kept (8);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < kept.size(); ++t)
        threads.emplace_back (
            [&, t]
            {
            for (int i = 0; i < 20000; ++i)
            {
                DocPtr copy = original;
                DocPtr moved = std::move (copy);
                EXPECT_EQ (moved.get(), bytes);
                EXPECT_FALSE (copy);
            }
            kept[t] = original;
        });
    for (auto& t : threads)
        t.join();
    original.reset();
    EXPECT_FALSE (original);
    for (const auto& k : kept)
        EXPECT_EQ (k->view(), "shared bytes");
    EXPECT_EQ (DocPtr(), nullptr);
}
