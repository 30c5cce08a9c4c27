/*
 * Checks how BSON documents are built, read, copied and turned into JSON, and how libbson errors
 * become DriverException. A builder collects keys and open levels and hands over a finished
 * Document; elements are then looked up by key or dotted path and read with strict getters or with
 * lenient ones that take a fallback. Wrong use of a builder gives std::logic_error, reading a
 * wrong type gives std::runtime_error, and unreadable JSON gives the driver's own exception. None
 * of this needs a server or the driver's start-up call.
 */
#include "database/driver/DocumentBuilder.h"
#include "database/driver/DriverException.h"

#include <gtest/gtest.h>

#include <limits>

using driver::Document;
using driver::DocumentBuilder;
using driver::DocumentElement;

TEST (DocumentBuilder, ValueTypesFollowTheCppType)
{
    // Beyond the int32 range, so a silent narrowing would change the value.
    const int64_t bigNumber = 5'000'000'000LL;
    const std::string text = "text";
    const auto doc = DocumentBuilder()
                         .append ("i32", 7)
                         .append ("i64", bigNumber)
                         .append ("u32", 4'000'000'000u)
                         .append ("dbl", 1.5)
                         .append ("flag", true)
                         .append ("lit", "literal")
                         .append ("str", text)
                         .appendInt64 ("forced64", 1)
                         .appendDate ("when", 1'700'000'000'000LL)
                         .appendRegex ("re", "(?i)a.b")
                         .appendNull ("none")
                         .build();

    using T = DocumentElement::Type;
    // BSON has no unsigned 32-bit type, and 4,000,000,000 exceeds the int32 maximum of
    // 2,147,483,647, so u32 is stored as int64. The literal must arrive as a string, although a
    // const char* could also convert to bool. appendInt64 keeps even a 1 at 64 bits.
    const std::pair<const char*, T> expected[] = {
        { "i32", T::int32 },  { "i64", T::int64 },      { "u32", T::int64 },     { "dbl", T::doubleValue }, { "flag", T::boolean }, { "lit", T::string },
        { "str", T::string }, { "forced64", T::int64 }, { "when", T::dateTime }, { "re", T::regex },        { "none", T::null },
    };
    for (const auto& [key, type] : expected)
    {
        SCOPED_TRACE (key);
        EXPECT_EQ (doc[key].getType(), type);
    }

    EXPECT_EQ (doc["i32"].getInt32(), 7);
    EXPECT_EQ (doc["i64"].getInt64(), bigNumber);
    EXPECT_EQ (doc["u32"].getInt64(), 4'000'000'000LL);
    EXPECT_DOUBLE_EQ (doc["dbl"].getDouble(), 1.5);
    EXPECT_TRUE (doc["flag"].getBool());
    EXPECT_EQ (doc["lit"].getString(), "literal");
    EXPECT_EQ (doc["when"].getDateTime(), 1'700'000'000'000LL);
    EXPECT_EQ (doc["re"].getRegexPattern(), "(?i)a.b");
    // The (?i) stays part of the pattern and is not turned into an option.
    EXPECT_EQ (doc["re"].getRegexOptions(), "");
    EXPECT_EQ (doc.countKeys(), 11u);

    // Key order is insertion order.
    std::vector<std::string> keys;
    for (const auto& e : doc.elements())
        keys.push_back (e.getKey());
    EXPECT_EQ (keys.front(), "i32");
    EXPECT_EQ (keys.back(), "none");
}

TEST (DocumentBuilder, NestedDocumentsAndArrays)
{
    const auto inner = DocumentBuilder().append ("$ne", "Cloud").build();
    const auto list = DocumentBuilder::array().push ("a").push (2).build();

    // Each close() ends the innermost open level. After "$eq", three in a row end the filePath
    // document, the second array entry and the $or array, so the next key is back at the top
    // level.
    const auto doc = DocumentBuilder()
                         .openArray ("$or")
                         .pushDocument()
                         .append ("userId", "u")
                         .close()
                         .pushDocument()
                         .openDocument ("filePath")
                         .append ("$eq", "x")
                         .close()
                         .close()
                         .close()
                         .appendDocument ("filePath", inner)
                         .appendArray ("list", list)
                         .openDocument ("userLib")
                         .openArray ("$each")
                         .push ("c1")
                         .push ("c2")
                         .close()
                         .close()
                         .build();

    EXPECT_EQ (doc.toLegacyJson(), "{ \"$or\" : [ { \"userId\" : \"u\" }, { \"filePath\" : { \"$eq\" : \"x\" } } ], "
                                   "\"filePath\" : { \"$ne\" : \"Cloud\" }, \"list\" : [ \"a\", 2 ], "
                                   "\"userLib\" : { \"$each\" : [ \"c1\", \"c2\" ] } }");

    // BSON stores an array as a document with the keys "0", "1" and so on. That is why elements
    // report a key and why the list can be read through getDocument() with "1".
    const auto each = doc.findPath ("userLib.$each").getArrayElements();
    ASSERT_EQ (each.size(), 2u);
    EXPECT_EQ (each[0].getKey(), "0");
    EXPECT_EQ (each[1].getString(), "c2");
    EXPECT_EQ (doc["list"].getDocument()["1"].getInt32(), 2);
    EXPECT_EQ (doc.findPath ("filePath.$ne").getString(), "Cloud");
    // A path that leads nowhere gives an invalid element and does not throw.
    EXPECT_FALSE (doc.findPath ("filePath.missing").isValid());
}

TEST (DocumentBuilder, BuildNeedsEveryLevelClosedAndLeavesTheBuilderEmpty)
{
    DocumentBuilder open;
    open.openDocument ("a");
    // The failed build leaves the builder as it was, so closing the level afterwards still works.
    // Closing once more than was opened is an error too.
    EXPECT_THROW (open.build(), std::logic_error);
    open.close();
    EXPECT_THROW (open.close(), std::logic_error);
    // build() hands the content over, so "a" is in this document and no longer in the builder.
    EXPECT_EQ (open.build().countKeys(), 1u);
    EXPECT_TRUE (open.build().empty()) << "a second build starts afresh";

    // A builder abandoned with open levels cleans up after itself.
    {
        // Goes out of scope with an array and a document inside it still open; the destructor has
        // to cope with both levels.
        DocumentBuilder abandoned;
        abandoned.openArray ("x").pushDocument().append ("y", 1);
    }
}

TEST (DocumentBuilder, CopiesElementsOfOtherDocuments)
{
    const auto source = DocumentBuilder().append ("id", "abc").appendDate ("t", 5).build();
    // appendElement stores the value under a new key, while appendAll keeps the source's keys and
    // order. Types survive: "t" is still a date and not the number 5.
    const auto copy = DocumentBuilder().appendElement ("renamed", source["id"]).appendAll (source).build();
    EXPECT_EQ (copy.toLegacyJson(), "{ \"renamed\" : \"abc\", \"id\" : \"abc\", \"t\" : { \"$date\" : 5 } }");
    // A missing element has no value to copy, so appending it is refused and no null is stored in
    // its place.
    EXPECT_THROW (DocumentBuilder().appendElement ("x", source["missing"]), std::logic_error);
}

TEST (Document, GettersCheckTheTypeAndLenientFormsFallBack)
{
    const auto doc = DocumentBuilder().append ("n", 3).append ("s", "x").append ("b", false).build();

    // A missing key throws in the same way as a wrong type, so a strict getter cannot be used to
    // test whether a key exists.
    EXPECT_THROW (doc["n"].getString(), std::runtime_error);
    EXPECT_THROW (doc["s"].getInt32(), std::runtime_error);
    EXPECT_THROW (doc["missing"].getString(), std::runtime_error);
    EXPECT_THROW (doc["n"].getInt64(), std::runtime_error) << "no silent widening";

    // The lenient forms convert between numbers and take false as 0, but they do not cross between
    // text and numbers: the string gives the fallback -1, and 3 read as a string gives "none".
    EXPECT_EQ (doc["n"].asInt64Or (-1), 3);
    EXPECT_EQ (doc["s"].asInt64Or (-1), -1);
    EXPECT_EQ (doc["b"].asInt64Or (-1), 0);
    EXPECT_EQ (doc["n"].asStringOr ("none"), "none");
    EXPECT_DOUBLE_EQ (doc["n"].asDoubleOr (0), 3.0);
    EXPECT_TRUE (doc["n"].isNumber());
    // An element converts to bool by whether it exists, not by its value.
    EXPECT_FALSE (doc["missing"]);
    EXPECT_TRUE (doc.has ("s"));
    EXPECT_FALSE (doc.has ("S")) << "keys are case-sensitive";
    EXPECT_EQ (doc["s"].valueToJson(), "\"x\"");
    EXPECT_EQ (doc["n"].valueToJson(), "3");
}

TEST (Document, CopiesAreDeepAndMovedFromDocumentsAreEmpty)
{
    Document a = DocumentBuilder().append ("k", 1).build();
    Document b = a;
    EXPECT_EQ (a, b);
    // Replaces b's whole content; a still holds 1 because the copy did not share its data.
    b = DocumentBuilder().append ("k", 2).build();
    EXPECT_NE (a, b);
    EXPECT_EQ (a["k"].getInt32(), 1);

    Document c = std::move (a);
    EXPECT_EQ (c["k"].getInt32(), 1);
    EXPECT_TRUE (a.empty()); // NOLINT: moved-from state is specified
    // A document that was moved from can be assigned to and used again.
    a = c;
    EXPECT_EQ (a, c);
}

TEST (Document, JsonForms)
{
    // One value of each type whose spelling differs between the JSON forms.
    const auto doc = DocumentBuilder().append ("i", 1).append ("l", int64_t (2)).append ("d", 1.5).appendDate ("t", 1000).appendRegex ("r", "^a", "i").build();

    // libbson's legacy JSON: what the search log and the CSV export use.
    EXPECT_EQ (doc.toLegacyJson(), "{ \"i\" : 1, \"l\" : 2, \"d\" : 1.5, \"t\" : { \"$date\" : 1000 }, "
                                   "\"r\" : { \"$regex\" : \"^a\", \"$options\" : \"i\" } }");
    // 1000 is in milliseconds, so the date is one second after the epoch. The relaxed form writes
    // it as ISO text, the legacy form as a bare number.
    EXPECT_EQ (doc.toRelaxedJson(), "{ \"i\" : 1, \"l\" : 2, \"d\" : 1.5, \"t\" : { \"$date\" : \"1970-01-01T00:00:01Z\" }, "
                                    "\"r\" : { \"$regularExpression\" : { \"pattern\" : \"^a\", \"options\" : \"i\" } } }");
    // The canonical form marks the int64, which lets the round trip below restore the exact type.
    EXPECT_NE (doc.toCanonicalJson().find ("{ \"$numberLong\" : \"2\" }"), std::string::npos);

    // Round trips keep every type.
    EXPECT_EQ (Document::fromJson (doc.toCanonicalJson()), doc);
    // Just the date is compared: in relaxed JSON a plain 2 no longer tells that it was an int64.
    EXPECT_EQ (Document::fromJson (doc.toRelaxedJson())["t"].getDateTime(), 1000);

    const auto parsed = Document::fromJson (R"({"a": {"$numberLong": "5"}, "b": [1, "x"], "c": {"d": null}})");
    EXPECT_EQ (parsed["a"].getInt64(), 5);
    EXPECT_EQ (parsed["b"].getArrayElements().size(), 2u);
    EXPECT_TRUE (parsed.findPath ("c.d").isNull());
}

TEST (Document, InvalidJsonThrowsTheDriverException)
{
    // Empty text is an error as well and does not give an empty document.
    for (const char* text : { "", "{", "not json", "{\"a\": }", "[1, 2" })
    {
        SCOPED_TRACE (text);
        try
        {
            Document::fromJson (text);
            ADD_FAILURE() << "parsed";
        }
        catch (const driver::DriverException& e)
        {
            // Error categories are told apart by address, so this compares the objects and not
            // their names.
            EXPECT_EQ (&e.code().category(), &driver::DriverErrorCategory::document());
            EXPECT_STRNE (e.what(), "");
            EXPECT_FALSE (e.isServerError());
        }
    }
}

TEST (DriverException, CategoriesAndWriteErrors)
{
    bson_error_t server;
    // Filled by hand in place of a server's answer. The error carries the main code and message,
    // and the reply carries the list of failed operations.
    bson_set_error (&server, 17 /* server domain */, 11000, "E11000 duplicate key error");
    const auto reply = Document::fromJson (R"({"nInserted": 1, "writeErrors": [
        {"index": 1, "code": 11000, "errmsg": "dup one"},
        {"index": 3, "code": 2, "errmsg": "bad"}]})");
    const auto e = driver::DriverException::fromError (server, reply.get());

    EXPECT_STREQ (e.what(), "E11000 duplicate key error");
    EXPECT_EQ (e.getErrorCode(), 11000);
    EXPECT_TRUE (e.isServerError());
    EXPECT_EQ (e.getCategoryMessage(), "duplicate key");
    EXPECT_EQ (e.getDomain(), 17u);
    const auto writeErrors = e.getWriteErrors();
    ASSERT_EQ (writeErrors.size(), 2u);
    // An index is the position of the operation in the bulk, not in this list: the second entry
    // describes operation 3.
    EXPECT_EQ (writeErrors[0].index, 1);
    EXPECT_EQ (writeErrors[1].index, 3);
    EXPECT_EQ (writeErrors[1].code, 2);
    EXPECT_EQ (writeErrors[0].message, "dup one");

    bson_error_t client;
    bson_set_error (&client, 15 /* server selection */, 13053, "No suitable servers found");
    const auto c = driver::DriverException::fromError (client);
    // Domain 15 is libmongoc's server selection, so the error arose on the client's side. Without
    // a reply there are no write errors to list.
    EXPECT_FALSE (c.isServerError());
    EXPECT_EQ (c.getCategoryMessage(), "server selection failed");
    EXPECT_TRUE (c.getWriteErrors().empty());

    bson_error_t empty {};
    EXPECT_STREQ (driver::DriverException::fromError (empty).what(), "Unknown exception");
}
