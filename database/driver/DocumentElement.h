#pragma once

#include <bson/bson.h>

#include <cstdint>
#include <string>
#include <vector>

namespace driver
{
class Document;

// A view of one element of a Document (or of an array inside one). It is
// valid only while the document it came from lives. A default-constructed
// or "not found" element is invalid: isValid() is false and every typed
// getter throws.
//
// The typed getters (getString, getInt32, ...) throw std::runtime_error
// when the element has another type; the as...Or forms convert leniently
// and give the fallback instead.
class DocumentElement
{
public:
    enum class Type
    {
        missing,
        doubleValue,
        string,
        document,
        array,
        binary,
        objectId,
        boolean,
        dateTime,
        null,
        regex,
        int32,
        timestamp,
        int64,
        decimal128,
        other
    };

    DocumentElement() noexcept;
    explicit DocumentElement (const bson_iter_t& position) noexcept;

    bool isValid() const noexcept { return valid; }
    explicit operator bool() const noexcept { return valid; }

    std::string getKey() const;
    Type getType() const noexcept;

    bool isString() const noexcept { return getType() == Type::string; }
    bool isInt32() const noexcept { return getType() == Type::int32; }
    bool isInt64() const noexcept { return getType() == Type::int64; }
    bool isDouble() const noexcept { return getType() == Type::doubleValue; }
    bool isBool() const noexcept { return getType() == Type::boolean; }
    bool isDateTime() const noexcept { return getType() == Type::dateTime; }
    bool isDocument() const noexcept { return getType() == Type::document; }
    bool isArray() const noexcept { return getType() == Type::array; }
    bool isNull() const noexcept { return getType() == Type::null; }
    bool isObjectId() const noexcept { return getType() == Type::objectId; }
    bool isRegex() const noexcept { return getType() == Type::regex; }
    bool isNumber() const noexcept; // int32, int64 or double

    std::string getString() const;
    int32_t getInt32() const;
    int64_t getInt64() const;
    double getDouble() const;
    bool getBool() const;
    int64_t getDateTime() const; // milliseconds since 1970
    Document getDocument() const; // a copy of a document or array element
    std::vector<DocumentElement> getArrayElements() const; // also works on documents
    std::string getRegexPattern() const;
    std::string getRegexOptions() const;
    std::string getObjectIdHex() const;

    std::string asStringOr (const std::string& fallback) const;
    int64_t asInt64Or (int64_t fallback) const; // int32, int64, double, bool, date
    double asDoubleOr (double fallback) const;

    // The element's value as JSON text (legacy form), e.g. for log lines.
    std::string valueToJson() const;

    const bson_iter_t& getIterator() const noexcept { return it; }

private:
    void require (Type t, const char* what) const;

    bson_iter_t it {};
    bool valid = false;
};
} // namespace driver
