/*
 * Streams query results out of a libmongoc cursor one document at a time, with peek() as the
 * single place that fetches. next(), advance() and the header's iterator all go through it, and
 * readAll() loops over next(). Once a fetch finds nothing, exhausted keeps later calls from asking
 * libmongoc again.
 */
#include "database/driver/Cursor.h"

#include "database/driver/DriverException.h"

#include <mongoc/mongoc.h>

#include <utility>

namespace driver
{
Cursor::Cursor (mongoc_cursor_t* c) noexcept
    : handle (c)
{
}

Cursor::Cursor (Cursor&& other) noexcept
    : handle (std::exchange (other.handle, nullptr))
    , held (std::move (other.held))
    , exhausted (other.exhausted)
{
    // Moving from an optional leaves it engaged, so without the reset the source would go on
    // serving a moved-from document.
    other.held.reset();
    other.exhausted = true;
}

Cursor& Cursor::operator= (Cursor&& other) noexcept
{
    if (this != &other)
    {
        release();
        handle = std::exchange (other.handle, nullptr);
        held = std::move (other.held);
        exhausted = other.exhausted;
        other.held.reset();
        other.exhausted = true;
    }
    return *this;
}

Cursor::~Cursor() { release(); }

void Cursor::release() noexcept
{
    if (handle != nullptr)
        mongoc_cursor_destroy (std::exchange (handle, nullptr));
}

const Document* Cursor::peek()
{
    if (held)
        return &*held;
    if (exhausted || handle == nullptr)
    {
        exhausted = true;
        return nullptr;
    }

    const bson_t* doc = nullptr;
    if (mongoc_cursor_next (handle, &doc))
    {
        // libmongoc's document is only valid until the next call: keep a copy.
        held.emplace (doc);
        return &*held;
    }

    // A false from mongoc_cursor_next means either the end or a failure; only this call tells them
    // apart.
    bson_error_t error;
    const bson_t* reply = nullptr;
    if (mongoc_cursor_error_document (handle, &error, &reply))
        DriverException::raise (error, reply);

    exhausted = true;
    return nullptr;
}

void Cursor::advance()
{
    // With nothing held, a document is fetched just to be dropped, so two advances in a row pass
    // over two documents.
    if (! held)
        peek();
    held.reset();
}

std::optional<Document> Cursor::next()
{
    if (peek() == nullptr)
        return std::nullopt;
    std::optional<Document> result (std::move (held));
    held.reset();
    return result;
}

std::vector<Document> Cursor::readAll()
{
    std::vector<Document> all;
    while (auto d = next())
        all.push_back (std::move (*d));
    return all;
}

int64_t Cursor::getServerCursorId() const noexcept { return handle != nullptr ? mongoc_cursor_get_id (handle) : 0; }
} // namespace driver
