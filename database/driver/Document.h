#pragma once

#include <bson/bson.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace driver
{
class DocumentElement;

// An owned BSON document (RAII over a heap bson_t). Copies are deep; a
// moved-from document is empty. Reading goes through DocumentElement,
// whose views stay valid while this document is alive and unchanged.
class Document
{
public:
    Document();
    explicit Document (const bson_t* source); // deep copy
    Document (const uint8_t* data, size_t length); // copies raw BSON; throws when invalid
    Document (const Document& other);
    Document (Document&& other) noexcept;
    Document& operator= (const Document& other);
    Document& operator= (Document&& other) noexcept;
    ~Document();

    // Takes ownership of a bson_t made with bson_new/bson_copy/bson_new_from_*.
    static Document adopt (bson_t* owned);

    // Parses JSON text (canonical, relaxed or legacy extended JSON).
    // Throws DriverException (document category) when the text is not a document.
    static Document fromJson (std::string_view json);

    const bson_t* get() const noexcept { return doc; }

    bool empty() const noexcept; // no keys at all
    uint32_t countKeys() const noexcept;
    bool has (std::string_view key) const;

    // The top-level element with that key; an invalid element when missing.
    DocumentElement operator[] (std::string_view key) const;
    // A nested element by dotted path ("parsed.storage.dbPath").
    DocumentElement findPath (std::string_view dottedPath) const;
    // Every top-level element, in document order.
    std::vector<DocumentElement> elements() const;

    // libbson's legacy JSON ({ "a" : 1, "d" : { "$date" : 1700000000000 } }).
    std::string toLegacyJson() const;
    std::string toRelaxedJson() const;
    std::string toCanonicalJson() const;

    bool operator== (const Document& other) const noexcept;
    bool operator!= (const Document& other) const noexcept { return ! (*this == other); }

private:
    bson_t* doc;
};
} // namespace driver
