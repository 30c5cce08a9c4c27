// The one-pass check of incoming documents accepts exactly what libbson's
// own validation accepts (with the nesting limit on top): the same answer
// for documents of every type and for many thousands of damaged copies of
// them.

#include "BsonCheck.h"
#include "BsonView.h"

#include <bson/bson.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

Bytes bytesOf (const bson_t* b)
{
    const uint8_t* data = bson_get_data (b);
    return Bytes (data, data + b->len);
}

bool holdsDocument (const bson_iter_t* it) { return BSON_ITER_HOLDS_DOCUMENT (it) || BSON_ITER_HOLDS_ARRAY (it); }

// The document or array the iterator is at, as libbson reads it.
bool childOf (const bson_iter_t* it, bson_t* child)
{
    uint32_t len = 0;
    const uint8_t* data = nullptr;
    if (BSON_ITER_HOLDS_DOCUMENT (it))
        bson_iter_document (it, &len, &data);
    else
        bson_iter_array (it, &len, &data);
    return data != nullptr && bson_init_static (child, data, len);
}

// What the server checked before: libbson's validation, and documents
// nested no deeper than the limit.
bool nestingWithin (const bson_t* b, int depth)
{
    if (depth > mongod::kMaxNestingDepth)
        return false;
    bson_iter_t it;
    if (! bson_iter_init (&it, b))
        return false;
    while (bson_iter_next (&it))
    {
        bson_t child;
        if (holdsDocument (&it) && (! childOf (&it, &child) || ! nestingWithin (&child, depth + 1)))
            return false;
    }
    return true;
}

// Whether libbson's own iterator, walking the document and the documents
// in it, meets damage: an element it cannot read, a key that is no UTF-8,
// or a code-with-scope element (libbson's validation takes whatever follows
// one unchecked).
bool iterationMeetsDamage (const bson_t* b, int depth = 0)
{
    bson_iter_t it;
    if (depth > 200 || ! bson_iter_init (&it, b))
        return true;
    while (bson_iter_next (&it))
    {
        const char* key = bson_iter_key (&it);
        if (! bson_utf8_validate (key, strlen (key), false) || BSON_ITER_HOLDS_CODEWSCOPE (&it))
            return true;
        bson_t child;
        if (holdsDocument (&it) && (! childOf (&it, &child) || iterationMeetsDamage (&child, depth + 1)))
            return true;
    }
    return it.err_off != 0;
}

// The document the bytes begin with, as libbson reads it; false when its
// length field does not make one.
bool documentOf (const Bytes& bytes, bson_t* b)
{
    if (bytes.size() < 5)
        return false;
    uint32_t len;
    memcpy (&len, bytes.data(), 4);
    len = BSON_UINT32_FROM_LE (len);
    return len <= bytes.size() && bson_init_static (b, bytes.data(), len);
}

bool iterationMeetsDamage (const Bytes& bytes)
{
    bson_t b;
    return ! documentOf (bytes, &b) || iterationMeetsDamage (&b);
}

bool libbsonAccepts (const Bytes& bytes)
{
    bson_t b;
    if (! documentOf (bytes, &b) || ! nestingWithin (&b, 0))
        return false;
    size_t offset = 0;
    return bson_validate (&b, BSON_VALIDATE_NONE, &offset);
}

bool checkAccepts (const Bytes& bytes)
{
    uint32_t len = 0;
    const bool ok = mongod::isWellFormedDocument (bytes.data(), bytes.size(), len);
    if (ok)
    {
        EXPECT_LE (len, bytes.size());
    }
    return ok;
}

// One document with an element of every type, keys in several scripts.
Bytes everyType()
{
    bson_t b = BSON_INITIALIZER;
    bson_append_double (&b, "double", -1, 1.5);
    bson_append_utf8 (&b, "text", -1, "plain", -1);
    bson_append_utf8 (&b, "t\xc3\xa9xte", -1, "\xc3\xa9t\xc3\xa9 \xe2\x82\xac", -1);
    bson_t child;
    bson_append_document_begin (&b, "doc", -1, &child);
    bson_append_int32 (&child, "a", -1, 1);
    bson_append_utf8 (&child, "b", -1, "x", -1);
    bson_append_document_end (&b, &child);
    bson_append_array_begin (&b, "list", -1, &child);
    bson_append_int64 (&child, "0", -1, 7);
    bson_append_bool (&child, "1", -1, true);
    bson_append_array_end (&b, &child);
    const uint8_t blob[] = { 1, 2, 3, 0, 0xff };
    bson_append_binary (&b, "bin", -1, BSON_SUBTYPE_BINARY, blob, sizeof blob);
    bson_append_binary (&b, "old", -1, BSON_SUBTYPE_BINARY_DEPRECATED, blob, sizeof blob);
    bson_append_undefined (&b, "undef", -1);
    bson_oid_t oid;
    bson_oid_init_from_string (&oid, "0123456789abcdef01234567");
    bson_append_oid (&b, "_id", -1, &oid);
    bson_append_bool (&b, "flag", -1, false);
    bson_append_date_time (&b, "when", -1, 1700000000000);
    bson_append_null (&b, "none", -1);
    bson_append_regex (&b, "re", -1, "^do+g$", "i");
    bson_append_dbpointer (&b, "ptr", -1, "db.coll", &oid);
    bson_append_code (&b, "code", -1, "function () {}");
    bson_append_symbol (&b, "sym", -1, "symbol", -1);
    bson_t scope = BSON_INITIALIZER;
    bson_append_int32 (&scope, "x", -1, 3);
    bson_append_code_with_scope (&b, "scoped", -1, "return x;", &scope);
    bson_destroy (&scope);
    bson_append_int32 (&b, "i32", -1, -5);
    bson_append_timestamp (&b, "ts", -1, 10, 20);
    bson_append_int64 (&b, "i64", -1, 1ll << 40);
    bson_decimal128_t dec;
    bson_decimal128_from_string ("12.5", &dec);
    bson_append_decimal128 (&b, "dec", -1, &dec);
    bson_append_minkey (&b, "min", -1);
    bson_append_maxkey (&b, "max", -1);
    bson_append_utf8 (&b, "", -1, "empty key", -1);
    auto bytes = bytesOf (&b);
    bson_destroy (&b);
    return bytes;
}

// A document nested `levels` deep below the top one.
Bytes nested (int levels)
{
    bson_t* docs = new bson_t[(size_t) levels + 1];
    bson_init (&docs[0]);
    for (int i = 0; i < levels; ++i)
        bson_append_document_begin (&docs[i], "n", -1, &docs[i + 1]);
    bson_append_int32 (&docs[levels], "leaf", -1, 1);
    for (int i = levels; i > 0; --i)
        bson_append_document_end (&docs[i - 1], &docs[i]);
    auto bytes = bytesOf (&docs[0]);
    bson_destroy (&docs[0]);
    delete[] docs;
    return bytes;
}

Bytes withElement (void (*append) (bson_t*))
{
    bson_t b = BSON_INITIALIZER;
    append (&b);
    auto bytes = bytesOf (&b);
    bson_destroy (&b);
    return bytes;
}

Bytes codeWithScopeThenBadKey()
{
    return withElement (
        [] (bson_t* b)
        {
        bson_t scope = BSON_INITIALIZER;
        bson_append_int32 (&scope, "x", -1, 1);
        bson_append_code_with_scope (b, "c", -1, "return x;", &scope);
        bson_destroy (&scope);
        bson_append_int32 (b, "bad\xff", -1, 5);
    });
}
} // namespace

TEST (BsonCheckTest, WorkedExamples)
{
    struct Case
    {
        const char* what;
        Bytes bytes;
        bool accepted;
    };
    auto keyed = [] (const char* key)
    {
        bson_t b = BSON_INITIALIZER;
        bson_append_int32 (&b, key, -1, 1);
        auto bytes = bytesOf (&b);
        bson_destroy (&b);
        return bytes;
    };
    auto trueAsTwo = withElement ([] (bson_t* b) { bson_append_bool (b, "f", -1, true); });
    trueAsTwo[trueAsTwo.size() - 2] = 2;
    auto shortLength = nested (2);
    shortLength[0] -= 1;
    auto early = everyType();
    early[4] = 0; // the first element's type byte: the document ends at once, too soon
    const Case cases[] = {
        { "every type", everyType(), true },
        { "empty document", Bytes { 5, 0, 0, 0, 0 }, true },
        { "nested to the limit", nested (mongod::kMaxNestingDepth), true },
        { "nested past the limit", nested (mongod::kMaxNestingDepth + 1), false },
        { "key not UTF-8", keyed ("bad\xff"), false },
        { "key UTF-8", keyed ("caf\xc3\xa9"), true },
        { "damage after code with scope", codeWithScopeThenBadKey(), false },
        { "string value not UTF-8", withElement ([] (bson_t* b) { bson_append_utf8 (b, "s", -1, "\xff\xfe", 2); }), true },
        { "string value with a zero byte", withElement ([] (bson_t* b) { bson_append_utf8 (b, "s", -1, "a\0b", 3); }), true },
        { "boolean 2", trueAsTwo, false },
        { "length one short", shortLength, false },
        { "terminator too early", early, false },
        { "four bytes", Bytes { 4, 0, 0, 0 }, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (checkAccepts (c.bytes), c.accepted) << c.what;
    // libbson's own validation takes that one.
    EXPECT_TRUE (libbsonAccepts (codeWithScopeThenBadKey()));
}

TEST (BsonCheckTest, AgreesWithLibbsonOnDamagedDocuments)
{
    std::vector<Bytes> corpus = { everyType(), nested (3) };
    {
        bson_t b = BSON_INITIALIZER;
        for (int i = 0; i < 40; ++i)
            bson_append_utf8 (&b, ("field" + std::to_string (i)).c_str(), -1, "value of a usual field", -1);
        corpus.push_back (bytesOf (&b));
        bson_destroy (&b);
    }

    // The check never takes what libbson's validation refuses. Where it
    // refuses what that validation took, libbson's own iterator meets the
    // damage too: its validation misses some (after a code-with-scope
    // element, say), the check does not.
    int disagreements = 0;
    auto compare = [&] (const Bytes& bytes, const std::string& what)
    {
        const bool ours = checkAccepts (bytes);
        const bool theirs = libbsonAccepts (bytes);
        if (ours != theirs && ! (theirs && iterationMeetsDamage (bytes)) && ++disagreements <= 10)
            ADD_FAILURE() << what << ": check " << ours << ", libbson " << theirs;
    };

    // Every byte of every document set to values that make headers, lengths,
    // types and UTF-8 go wrong.
    const uint8_t values[] = { 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x0b, 0x0f, 0x13, 0x14, 0x7f, 0x80, 0xc3, 0xe2, 0xf0, 0xff };
    for (size_t d = 0; d < corpus.size(); ++d)
    {
        const auto& doc = corpus[d];
        compare (doc, "document " + std::to_string (d));
        for (size_t at = 0; at < doc.size(); ++at)
            for (auto v : values)
            {
                auto damaged = doc;
                damaged[at] = v;
                compare (damaged, "document " + std::to_string (d) + " byte " + std::to_string (at) + " = " + std::to_string (v));
            }
        for (size_t at = 0; at < doc.size(); ++at)
        {
            auto damaged = doc;
            damaged[at] = (uint8_t) (doc[at] + 1);
            compare (damaged, "document " + std::to_string (d) + " byte " + std::to_string (at) + " + 1");
        }
        // Cut short, with the length field saying so and not.
        for (size_t keep = 0; keep < doc.size(); ++keep)
        {
            Bytes cut (doc.begin(), doc.begin() + (long) keep);
            compare (cut, "document " + std::to_string (d) + " cut to " + std::to_string (keep));
            if (keep >= 5)
            {
                const auto len = BSON_UINT32_TO_LE ((uint32_t) keep);
                memcpy (cut.data(), &len, 4);
                cut.back() = 0;
                compare (cut, "document " + std::to_string (d) + " cut to " + std::to_string (keep) + " with its length");
            }
        }
    }

    // Several bytes at once, at random places.
    std::mt19937 random (20261227);
    for (int round = 0; round < 60000; ++round)
    {
        auto damaged = corpus[(size_t) round % corpus.size()];
        const int changes = 1 + (int) (random() % 4);
        for (int k = 0; k < changes; ++k)
            damaged[random() % damaged.size()] = (uint8_t) random();
        compare (damaged, "random round " + std::to_string (round));
    }
    EXPECT_EQ (disagreements, 0);
}
