#pragma once

#include "database/driver/Document.h"
#include "database/driver/DocumentElement.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace driver
{
// A fluent builder of BSON documents and arrays:
//
//   auto filter = DocumentBuilder()
//                     .append ("userId", user)
//                     .openDocument ("filePath").append ("$ne", "Cloud").close()
//                     .openArray ("tags").push ("a").push ("b").close()
//                     .build();
//
// append (key, value) adds to a document level, push (value) to an array
// level (its keys are "0", "1", ...). The value's C++ type picks the BSON
// type: bool → boolean, signed integers of up to 32 bits → int32, other
// integers → int64, floating point → double, text → UTF-8 string, Document
// → embedded document, DocumentElement → a copy of that element's value.
// The typed appenders (appendInt64, appendDate, appendRegex, appendArray...)
// say it explicitly. build() needs every opened level closed and returns
// the document; the builder is empty afterwards.
class DocumentBuilder
{
public:
    DocumentBuilder();
    ~DocumentBuilder();
    DocumentBuilder (DocumentBuilder&&) noexcept;
    DocumentBuilder& operator= (DocumentBuilder&&) noexcept;
    DocumentBuilder (const DocumentBuilder&) = delete;
    DocumentBuilder& operator= (const DocumentBuilder&) = delete;

    // A builder whose top level is an array (push() adds elements); build()
    // then returns the array as a document with the keys "0", "1", ...
    static DocumentBuilder array();

    template <typename T>
    DocumentBuilder& append (std::string_view key, const T& value)
    {
        appendValue (key, value);
        return *this;
    }

    template <typename T>
    DocumentBuilder& push (const T& value)
    {
        appendValue (nextKey(), value);
        return *this;
    }

    DocumentBuilder& appendInt32 (std::string_view key, int32_t value);
    DocumentBuilder& appendInt64 (std::string_view key, int64_t value);
    DocumentBuilder& appendDouble (std::string_view key, double value);
    DocumentBuilder& appendBool (std::string_view key, bool value);
    DocumentBuilder& appendString (std::string_view key, std::string_view value);
    DocumentBuilder& appendDate (std::string_view key, int64_t millisecondsSince1970);
    DocumentBuilder& appendRegex (std::string_view key, std::string_view pattern, std::string_view options = {});
    DocumentBuilder& appendNull (std::string_view key);
    DocumentBuilder& appendDocument (std::string_view key, const Document& value);
    // value holds an array's elements under the keys "0", "1", ... (as
    // DocumentBuilder::array().build() makes it).
    DocumentBuilder& appendArray (std::string_view key, const Document& value);
    DocumentBuilder& appendElement (std::string_view key, const DocumentElement& value);
    // Every element of another document, at this level.
    DocumentBuilder& appendAll (const Document& source);

    DocumentBuilder& openDocument (std::string_view key);
    DocumentBuilder& openArray (std::string_view key);
    DocumentBuilder& pushDocument() { return openDocument (nextKey()); }
    DocumentBuilder& pushArray() { return openArray (nextKey()); }
    DocumentBuilder& close();

    // The key the next push() uses at the current level.
    std::string nextKey() const;

    // Throws std::logic_error while a level is still open.
    Document build();

private:
    struct Level;

    template <typename T>
    void appendValue (std::string_view key, const T& value)
    {
        using V = std::decay_t<T>;
        if constexpr (std::is_same_v<V, bool>)
            appendBool (key, value);
        else if constexpr (std::is_integral_v<V>)
        {
            if constexpr (std::is_signed_v<V> && sizeof (V) <= 4)
                appendInt32 (key, (int32_t) value);
            else
                appendInt64 (key, (int64_t) value);
        }
        else if constexpr (std::is_floating_point_v<V>)
            appendDouble (key, (double) value);
        else if constexpr (std::is_same_v<V, Document>)
            appendDocument (key, value);
        else if constexpr (std::is_same_v<V, DocumentElement>)
            appendElement (key, value);
        else if constexpr (std::is_convertible_v<const T&, std::string_view>)
            appendString (key, std::string_view (value));
        else
            static_assert (sizeof (V) == 0, "no BSON type for this value");
    }

    bson_t* current() const;
    void countElement() noexcept;

    bson_t* root;
    bool rootIsArray = false;
    uint32_t rootCount = 0;
    std::vector<std::unique_ptr<Level>> levels;
};
} // namespace driver
