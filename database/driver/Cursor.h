#pragma once

#include "database/driver/Document.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <vector>

typedef struct _mongoc_cursor_t mongoc_cursor_t;

namespace driver
{
// The result cursor of a find or an aggregation (RAII over mongoc_cursor_t).
//
// The document the cursor has fetched is kept as a copy of its own, so a
// cursor can be read in several sittings (for example one block per job
// run, on different threads one after the other): peek() loads the next
// document and keeps it until advance() or next() takes it, so nothing is
// lost or read twice between sittings. Range-for iterates the same way:
// begin() starts at the document already held.
//
// Destroying a cursor that the server still keeps open kills it on the
// server. A cursor must be destroyed before the client it came from (for a
// pooled client: before the entry goes back to the pool). Reading errors
// throw DriverException.
class Cursor
{
public:
    explicit Cursor (mongoc_cursor_t* cursor) noexcept;
    Cursor (Cursor&& other) noexcept;
    Cursor& operator= (Cursor&& other) noexcept;
    Cursor (const Cursor&) = delete;
    Cursor& operator= (const Cursor&) = delete;
    ~Cursor();

    // The current document (fetched if none is held); null at the end.
    const Document* peek();
    // Drops the held document (the next peek fetches the following one).
    void advance();
    // The next document, or nothing at the end.
    std::optional<Document> next();
    // Whether the end has been reached (true only once a fetch found nothing).
    bool isExhausted() const noexcept { return exhausted; }
    // Reads everything that is left.
    std::vector<Document> readAll();
    // The server's id of the cursor (0 before the first fetch and once the
    // server has closed it).
    int64_t getServerCursorId() const noexcept;

    class Iterator
    {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = Document;
        using difference_type = std::ptrdiff_t;
        using pointer = const Document*;
        using reference = const Document&;

        Iterator() = default;
        explicit Iterator (Cursor* c)
            : cursor (c)
        {
        }

        reference operator*() const { return *cursor->peek(); }
        pointer operator->() const { return cursor->peek(); }
        Iterator& operator++()
        {
            cursor->advance();
            return *this;
        }
        bool operator== (const Iterator& other) const { return atEnd() == other.atEnd(); }
        bool operator!= (const Iterator& other) const { return ! (*this == other); }

    private:
        bool atEnd() const { return cursor == nullptr || cursor->peek() == nullptr; }
        Cursor* cursor = nullptr;
    };

    Iterator begin() { return Iterator (this); }
    Iterator end() { return Iterator(); }

private:
    void release() noexcept;

    mongoc_cursor_t* handle = nullptr;
    std::optional<Document> held;
    bool exhausted = false;
};
} // namespace driver
