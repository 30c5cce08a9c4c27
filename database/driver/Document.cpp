/*
 * Gives a heap bson_t the behaviour of a C++ value: construction, copy, move, comparison, lookup
 * and conversion to and from JSON. Methods hand doc to libbson without a null test, so
 * constructors and moves must leave a real document in it, if only an empty one. Lookups return
 * DocumentElement views that point into this document's buffer.
 */
#include "database/driver/Document.h"

#include "database/driver/DocumentElement.h"
#include "database/driver/DriverException.h"

#include <stdexcept>
#include <utility>

namespace driver
{
namespace
{
// Copies text that libbson allocated and releases the original with bson_free, the partner of its
// allocator. Null, meaning that the document could not be rendered, becomes an empty string.
std::string takeJson (char* text)
{
    if (text == nullptr)
        return {};
    std::string s (text);
    bson_free (text);
    return s;
}
} // namespace

Document::Document()
    : doc (bson_new())
{
}

Document::Document (const bson_t* source)
    : doc (source != nullptr ? bson_copy (source) : bson_new())
{
}

Document::Document (const uint8_t* data, size_t length)
    : doc (bson_new_from_data (data, length))
{
    if (doc == nullptr)
    {
        doc = bson_new();
        throw DriverException (std::error_code (BSON_ERROR_INVALID, DriverErrorCategory::document()), "invalid BSON data");
    }
}

Document::Document (const Document& other)
    : doc (bson_copy (other.doc))
{
}

Document::Document (Document&& other) noexcept
    : doc (std::exchange (other.doc, bson_new()))
{
}

Document& Document::operator= (const Document& other)
{
    if (this != &other)
    {
        bson_t* copy = bson_copy (other.doc);
        bson_destroy (doc);
        doc = copy;
    }
    return *this;
}

Document& Document::operator= (Document&& other) noexcept
{
    // Nothing is freed here: the source receives this object's former content and releases it in
    // its own destructor.
    if (this != &other)
        std::swap (doc, other.doc);
    return *this;
}

Document::~Document() { bson_destroy (doc); }

Document Document::adopt (bson_t* owned)
{
    Document d;
    if (owned != nullptr)
    {
        // The constructor has already allocated an empty document, which would leak if its pointer
        // were just overwritten. For a null argument that empty document is the result.
        bson_destroy (d.doc);
        d.doc = owned;
    }
    return d;
}

Document Document::fromJson (std::string_view json)
{
    bson_error_t error;
    bson_t* parsed = bson_new_from_json (reinterpret_cast<const uint8_t*> (json.data()), (ssize_t) json.size(), &error);
    if (parsed == nullptr)
        throw DriverException (std::error_code ((int) error.code, DriverErrorCategory::document()), error.message[0] != 0 ? error.message : "invalid JSON");
    return adopt (parsed);
}

bool Document::empty() const noexcept { return bson_empty (doc); }

uint32_t Document::countKeys() const noexcept { return bson_count_keys (doc); }

bool Document::has (std::string_view key) const { return (*this)[key].isValid(); }

DocumentElement Document::operator[] (std::string_view key) const
{
    bson_iter_t it;
    // The scan stops at the first match, so of duplicate keys the first one wins. The length is
    // passed along, so key needs no terminating null.
    if (bson_iter_init_find_w_len (&it, doc, key.data(), (int) key.size()))
        return DocumentElement (it);
    return {};
}

DocumentElement Document::findPath (std::string_view dottedPath) const
{
    // bson_iter_find_descendant needs a null-terminated path, which a string_view does not
    // promise.
    const std::string path (dottedPath);
    bson_iter_t it, found;
    if (bson_iter_init (&it, doc) && bson_iter_find_descendant (&it, path.c_str(), &found))
        return DocumentElement (found);
    return {};
}

std::vector<DocumentElement> Document::elements() const
{
    std::vector<DocumentElement> result;
    bson_iter_t it;
    if (bson_iter_init (&it, doc))
        while (bson_iter_next (&it))
            result.emplace_back (it);
    return result;
}

std::string Document::toLegacyJson() const { return takeJson (bson_as_json (doc, nullptr)); }

std::string Document::toRelaxedJson() const { return takeJson (bson_as_relaxed_extended_json (doc, nullptr)); }

std::string Document::toCanonicalJson() const { return takeJson (bson_as_canonical_extended_json (doc, nullptr)); }

// Compares the encoded bytes, so key order and number types count: { a: 1, b: 2 } differs from {
// b: 2, a: 1 }, and an int32 1 from an int64 1.
bool Document::operator== (const Document& other) const noexcept { return bson_equal (doc, other.doc); }
} // namespace driver
