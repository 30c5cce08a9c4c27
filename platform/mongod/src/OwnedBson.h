#pragma once

#include <bson/bson.h>

#include <memory>

namespace mongod
{

// Owners for the C library's values and handles, so that no exception can
// skip their release.

template <typename T, void (*Destroy) (T*)>
struct HandleRelease
{
    void operator() (T* p) const noexcept
    {
        if (p)
            Destroy (p);
    }
};

// A handle (bson_t*, a driver client, cursor, …) released by its destroy
// function when the owner goes.
template <typename T, void (*Destroy) (T*)>
using Handle = std::unique_ptr<T, HandleRelease<T, Destroy>>;

// A document made with bson_new (or any of the library's constructors),
// destroyed by its last owner. (Not a std::unique_ptr: bson_t carries an
// alignment attribute that a template argument would drop.)
class BsonPtr
{
public:
    BsonPtr() = default;
    explicit BsonPtr (bson_t* owned)
        : doc (owned)
    {
    }
    BsonPtr (BsonPtr&& other) noexcept
        : doc (other.release())
    {
    }
    BsonPtr& operator= (BsonPtr&& other) noexcept
    {
        reset (other.release());
        return *this;
    }
    BsonPtr (const BsonPtr&) = delete;
    BsonPtr& operator= (const BsonPtr&) = delete;
    ~BsonPtr() { reset(); }

    bson_t* get() const { return doc; }
    bson_t* operator->() const { return doc; }
    explicit operator bool() const { return doc != nullptr; }
    bson_t* release()
    {
        bson_t* b = doc;
        doc = nullptr;
        return b;
    }
    void reset (bson_t* owned = nullptr)
    {
        if (doc && doc != owned)
            bson_destroy (doc);
        doc = owned;
    }

private:
    bson_t* doc = nullptr;
};

inline BsonPtr newBson() { return BsonPtr (bson_new()); }

// A document built in place (bson_init) and destroyed with its scope.
class ScopedBson
{
public:
    ScopedBson() { bson_init (&doc); }
    ~ScopedBson() { bson_destroy (&doc); }
    ScopedBson (const ScopedBson&) = delete;
    ScopedBson& operator= (const ScopedBson&) = delete;

    bson_t* get() { return &doc; }
    const bson_t* get() const { return &doc; }

private:
    bson_t doc;
};

} // namespace mongod
