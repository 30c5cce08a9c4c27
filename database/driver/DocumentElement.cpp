/*
 * Reads typed values through a copied bson_iter_t that points into the document's buffer.
 * getType() translates libbson's type codes, and the getters build on it: the strict ones pass
 * through require(), which throws on a mismatch, while the as...Or forms pick a conversion or the
 * fallback. A default-constructed element reports Type::missing, so it fails the first group and
 * gets the fallback from the second. Strings and documents are returned as copies that outlive the
 * source; the elements from getArrayElements() are views again.
 */
#include "database/driver/DocumentElement.h"

#include "database/driver/Document.h"

#include <stdexcept>

namespace driver
{
DocumentElement::DocumentElement() noexcept = default;

// The iterator is taken as valid without a check, so it must already stand on an element, as after
// a successful find or bson_iter_next.
DocumentElement::DocumentElement (const bson_iter_t& position) noexcept
    : it (position)
    , valid (true)
{
}

std::string DocumentElement::getKey() const
{
    // An empty key can also belong to a real element; isValid() tells the two apart.
    if (! valid)
        return {};
    return std::string (bson_iter_key (&it), bson_iter_key_len (&it));
}

DocumentElement::Type DocumentElement::getType() const noexcept
{
    // The default iterator points at no data, so libbson must not be asked for its type.
    if (! valid)
        return Type::missing;

    switch (bson_iter_type (&it))
    {
        case BSON_TYPE_DOUBLE:
            return Type::doubleValue;
        case BSON_TYPE_UTF8:
            return Type::string;
        case BSON_TYPE_DOCUMENT:
            return Type::document;
        case BSON_TYPE_ARRAY:
            return Type::array;
        case BSON_TYPE_BINARY:
            return Type::binary;
        case BSON_TYPE_OID:
            return Type::objectId;
        case BSON_TYPE_BOOL:
            return Type::boolean;
        case BSON_TYPE_DATE_TIME:
            return Type::dateTime;
        case BSON_TYPE_NULL:
            return Type::null;
        case BSON_TYPE_REGEX:
            return Type::regex;
        case BSON_TYPE_INT32:
            return Type::int32;
        case BSON_TYPE_TIMESTAMP:
            return Type::timestamp;
        case BSON_TYPE_INT64:
            return Type::int64;
        case BSON_TYPE_DECIMAL128:
            return Type::decimal128;
        // These types have no enum value of their own. As other they are turned down by the strict
        // getters and give the fallback in the as...Or forms.
        case BSON_TYPE_EOD:
        case BSON_TYPE_UNDEFINED:
        case BSON_TYPE_DBPOINTER:
        case BSON_TYPE_CODE:
        case BSON_TYPE_SYMBOL:
        case BSON_TYPE_CODEWSCOPE:
        case BSON_TYPE_MAXKEY:
        case BSON_TYPE_MINKEY:
        default:
            return Type::other;
    }
}

bool DocumentElement::isNumber() const noexcept
{
    const auto t = getType();
    // A decimal128 does not count as a number here, in line with asDoubleOr(), which gives its
    // fallback for one.
    return t == Type::int32 || t == Type::int64 || t == Type::doubleValue;
}

// The gate of the strict getters. Absence is tested first because the second message names the
// key: getInt32() on a string called "port" throws: element "port" is not a 32-bit integer.
void DocumentElement::require (Type t, const char* what) const
{
    if (! valid)
        throw std::runtime_error (std::string ("missing element where ") + what + " was expected");
    if (getType() != t)
        throw std::runtime_error ("element \"" + getKey() + "\" is not " + what);
}

std::string DocumentElement::getString() const
{
    require (Type::string, "a string");
    uint32_t length = 0;
    const char* text = bson_iter_utf8 (&it, &length);
    // Built from the stored length, so null characters inside the text are kept.
    return std::string (text, length);
}

int32_t DocumentElement::getInt32() const
{
    // No conversion between widths: a 5 stored as int64 is refused here, and one stored as int32
    // is refused by getInt64(). asInt64Or() takes both.
    require (Type::int32, "a 32-bit integer");
    return bson_iter_int32 (&it);
}

int64_t DocumentElement::getInt64() const
{
    require (Type::int64, "a 64-bit integer");
    return bson_iter_int64 (&it);
}

double DocumentElement::getDouble() const
{
    require (Type::doubleValue, "a double");
    return bson_iter_double (&it);
}

bool DocumentElement::getBool() const
{
    require (Type::boolean, "a boolean");
    return bson_iter_bool (&it);
}

int64_t DocumentElement::getDateTime() const
{
    require (Type::dateTime, "a date");
    return bson_iter_date_time (&it);
}

Document DocumentElement::getDocument() const
{
    const auto t = getType();
    // At this point the type is known to be wrong, so require() is called only for its exception
    // and does not return.
    if (t != Type::document && t != Type::array)
        require (Type::document, "a document");

    uint32_t length = 0;
    const uint8_t* data = nullptr;
    if (t == Type::document)
        bson_iter_document (&it, &length, &data);
    else
        bson_iter_array (&it, &length, &data);
    // BSON lays out arrays like documents, so an array comes back as a document with the keys "0",
    // "1", and so on.
    return Document (data, length);
}

std::vector<DocumentElement> DocumentElement::getArrayElements() const
{
    const auto t = getType();
    if (t != Type::document && t != Type::array)
        require (Type::array, "an array");

    std::vector<DocumentElement> result;
    bson_iter_t child;
    // The child iterator starts in front of the first entry, so an empty array or document never
    // enters the loop.
    if (bson_iter_recurse (&it, &child))
        while (bson_iter_next (&child))
            result.emplace_back (child);
    return result;
}

std::string DocumentElement::getRegexPattern() const
{
    require (Type::regex, "a regular expression");
    return bson_iter_regex (&it, nullptr);
}

std::string DocumentElement::getRegexOptions() const
{
    require (Type::regex, "a regular expression");
    const char* options = nullptr;
    bson_iter_regex (&it, &options);
    return options != nullptr ? options : "";
}

std::string DocumentElement::getObjectIdHex() const
{
    require (Type::objectId, "an object id");
    // An object id has 12 bytes, which makes 24 hex digits plus the terminating null.
    char text[25];
    bson_oid_to_string (bson_iter_oid (&it), text);
    return text;
}

std::string DocumentElement::asStringOr (const std::string& fallback) const { return isString() ? getString() : fallback; }

int64_t DocumentElement::asInt64Or (int64_t fallback) const
{
    const auto type = getType();
    // A double loses its fraction, so 2.9 gives 2, and a boolean gives 1 or 0.
    if (type == Type::int32 || type == Type::int64 || type == Type::doubleValue || type == Type::boolean)
        return bson_iter_as_int64 (&it);
    // bson_iter_as_int64 does not convert dates, so the milliseconds are read by a call of their
    // own.
    if (type == Type::dateTime)
        return bson_iter_date_time (&it);
    return fallback;
}

// Narrower than asInt64Or(): booleans and dates give the fallback here.
double DocumentElement::asDoubleOr (double fallback) const
{
    const auto type = getType();
    if (type == Type::int32)
        return (double) bson_iter_int32 (&it);
    // A double is exact for whole numbers up to 2^53; beyond that the result may be rounded.
    if (type == Type::int64)
        return (double) bson_iter_int64 (&it);
    if (type == Type::doubleValue)
        return bson_iter_double (&it);
    return fallback;
}

std::string DocumentElement::valueToJson() const
{
    if (! valid)
        return {};

    // Render the value through a one-element document and cut out the value.
    bson_t holder = BSON_INITIALIZER;
    bson_append_iter (&holder, "v", 1, &it);
    char* text = bson_as_json (&holder, nullptr);
    // Destroyed before the null test, so both ways out release it.
    bson_destroy (&holder);
    if (text == nullptr)
        return {};

    std::string json (text);
    bson_free (text);
    // json is "{ "v" : <value> }"
    const auto start = json.find (':');
    // The key "v" has no colon, so the first colon is the separator even if the value contains
    // more. The last brace closes the holder even when the value is itself a document.
    const auto end = json.rfind ('}');
    if (start == std::string::npos || end == std::string::npos || end <= start + 2)
        return {};
    // Skips the colon and the space after it, and leaves out the space before the brace. For { "v"
    // : 5 } start is 6 and end is 10, so one character is taken from position 8: 5.
    return json.substr (start + 2, end - start - 3);
}
} // namespace driver
