#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <utility>

namespace mongod
{

// The bytes of one stored document, immutable once made, with their
// reference count in front of them: one allocation per document, where a
// shared string would take three parts (its count, its string object and
// its buffer) in two allocations. At a million documents that difference is
// most of what the documents cost beyond their bytes.
class StoredDocument
{
public:
    const char* data() const noexcept { return reinterpret_cast<const char*> (this + 1); }
    size_t size() const noexcept { return length; }
    std::string_view view() const noexcept { return { data(), length }; }

    friend bool operator== (const std::string& a, const StoredDocument& b) noexcept { return std::string_view (a) == b.view(); }
    friend bool operator== (const StoredDocument& a, const std::string& b) noexcept { return a.view() == std::string_view (b); }

private:
    friend class DocPtr;
    StoredDocument() = default;
    mutable std::atomic<uint32_t> references { 1 };
    uint32_t length = 0;
};
static_assert (sizeof (StoredDocument) == 8, "the bytes follow the count and the length");

// A counted reference to a StoredDocument, shared between threads (the
// count is atomic; the bytes never change).
class DocPtr
{
public:
    DocPtr() noexcept = default;
    DocPtr (std::nullptr_t) noexcept {}

    // A new document holding a copy of the bytes (a BSON document is at
    // most 16 MB, well within the 32-bit length).
    static DocPtr copyOf (const void* bytes, size_t size)
    {
        if (size > UINT32_MAX)
            throw std::bad_alloc();
        void* memory = std::malloc (sizeof (StoredDocument) + size);
        if (memory == nullptr)
            throw std::bad_alloc();
        auto* d = new (memory) StoredDocument();
        d->length = (uint32_t) size;
        if (size > 0)
            std::memcpy (reinterpret_cast<char*> (d + 1), bytes, size);
        DocPtr p;
        p.d = d;
        return p;
    }
    static DocPtr copyOf (const std::string& bytes) { return copyOf (bytes.data(), bytes.size()); }

    DocPtr (const DocPtr& other) noexcept
        : d (other.d)
    {
        if (d != nullptr)
            d->references.fetch_add (1, std::memory_order_relaxed);
    }
    DocPtr (DocPtr&& other) noexcept
        : d (other.d)
    {
        other.d = nullptr;
    }
    DocPtr& operator= (const DocPtr& other) noexcept
    {
        DocPtr (other).swap (*this);
        return *this;
    }
    DocPtr& operator= (DocPtr&& other) noexcept
    {
        DocPtr (std::move (other)).swap (*this);
        return *this;
    }
    ~DocPtr() { release(); }

    void reset() noexcept
    {
        release();
        d = nullptr;
    }
    void swap (DocPtr& other) noexcept { std::swap (d, other.d); }

    const StoredDocument* get() const noexcept { return d; }
    const StoredDocument* operator->() const noexcept { return d; }
    const StoredDocument& operator*() const noexcept { return *d; }
    explicit operator bool() const noexcept { return d != nullptr; }

    friend bool operator== (const DocPtr& a, const DocPtr& b) noexcept { return a.d == b.d; }
    friend bool operator!= (const DocPtr& a, const DocPtr& b) noexcept { return a.d != b.d; }
    friend bool operator== (const DocPtr& a, std::nullptr_t) noexcept { return a.d == nullptr; }
    friend bool operator!= (const DocPtr& a, std::nullptr_t) noexcept { return a.d != nullptr; }

private:
    void release() noexcept
    {
        if (d != nullptr && d->references.fetch_sub (1, std::memory_order_acq_rel) == 1)
        {
            d->~StoredDocument();
            std::free (d);
        }
    }

    StoredDocument* d = nullptr;
};

} // namespace mongod
