/*
 * Writes BSON in place through libbson's nested append calls. levels is the stack of open
 * children: current() picks the innermost one, or the root when none is open, and the typed
 * appenders write there and then count the element. Those counts supply the numeric keys for
 * push(). A child shares its parent's buffer, so the parent takes no further elements until
 * close() has ended the child, and build() accepts only an empty stack.
 */
#include "database/driver/DocumentBuilder.h"

#include <stdexcept>
#include <utility>

namespace driver
{
// One open subdocument or array. It lives on the heap because libbson keeps a pointer from a child
// to its parent bson_t, so child must not change its address when the vector of levels grows.
struct DocumentBuilder::Level
{
    bson_t child;
    // Tells close() which libbson end call matches the begin call.
    bool isArray = false;
    uint32_t count = 0;
};

DocumentBuilder::DocumentBuilder()
    : root (bson_new())
{
}

DocumentBuilder::~DocumentBuilder()
{
    // Close open levels so that libbson releases the parent's "in child" state.
    while (! levels.empty())
        close();
    if (root != nullptr)
        bson_destroy (root);
}

// Only pointers change hands: the root bson_t and the Level objects stay where they are in memory,
// so a builder can be moved with levels still open. The source gets a new root and can be filled
// again.
DocumentBuilder::DocumentBuilder (DocumentBuilder&& other) noexcept
    : root (std::exchange (other.root, nullptr))
    , rootIsArray (other.rootIsArray)
    , rootCount (other.rootCount)
    , levels (std::move (other.levels))
{
    other.root = bson_new();
    other.rootCount = 0;
}

DocumentBuilder& DocumentBuilder::operator= (DocumentBuilder&& other) noexcept
{
    if (this != &other)
    {
        // Root and levels have to travel together, since open children write into the buffer of
        // their own root.
        std::swap (root, other.root);
        std::swap (rootIsArray, other.rootIsArray);
        std::swap (rootCount, other.rootCount);
        std::swap (levels, other.levels);
    }
    return *this;
}

DocumentBuilder DocumentBuilder::array()
{
    DocumentBuilder b;
    b.rootIsArray = true;
    return b;
}

bson_t* DocumentBuilder::current() const { return levels.empty() ? root : &levels.back()->child; }

std::string DocumentBuilder::nextKey() const
{
    // The number of elements so far is also the next zero-based index: after push ("a") and push
    // ("b") the count is 2, so the third element gets the key "2".
    const uint32_t index = levels.empty() ? rootCount : levels.back()->count;
    return std::to_string (index);
}

namespace
{
// An explicit length lets a key be a view into longer text; libbson looks for a terminating null
// only when given -1.
int keyLength (std::string_view key) { return (int) key.size(); }
} // namespace

// Every appender counts the element at its level, so that push() keys stay
// consecutive when append() and push() are mixed on an array level.
void DocumentBuilder::countElement() noexcept
{
    if (levels.empty())
        ++rootCount;
    else
        ++levels.back()->count;
}

DocumentBuilder& DocumentBuilder::appendInt32 (std::string_view key, int32_t value)
{
    bson_append_int32 (current(), key.data(), keyLength (key), value);
    countElement();
    return *this;
}

DocumentBuilder& DocumentBuilder::appendInt64 (std::string_view key, int64_t value)
{
    bson_append_int64 (current(), key.data(), keyLength (key), value);
    countElement();
    return *this;
}

DocumentBuilder& DocumentBuilder::appendDouble (std::string_view key, double value)
{
    bson_append_double (current(), key.data(), keyLength (key), value);
    countElement();
    return *this;
}

DocumentBuilder& DocumentBuilder::appendBool (std::string_view key, bool value)
{
    bson_append_bool (current(), key.data(), keyLength (key), value);
    countElement();
    return *this;
}

DocumentBuilder& DocumentBuilder::appendString (std::string_view key, std::string_view value)
{
    bson_append_utf8 (current(), key.data(), keyLength (key), value.data(), (int) value.size());
    countElement();
    return *this;
}

DocumentBuilder& DocumentBuilder::appendDate (std::string_view key, int64_t ms)
{
    bson_append_date_time (current(), key.data(), keyLength (key), ms);
    countElement();
    return *this;
}

DocumentBuilder& DocumentBuilder::appendRegex (std::string_view key, std::string_view pattern, std::string_view options)
{
    // The pattern goes by length, but the options must be null-terminated, hence the temporary
    // string, which lives until the call returns.
    bson_append_regex_w_len (current(), key.data(), keyLength (key), pattern.data(), (int) pattern.size(), std::string (options).c_str());
    countElement();
    return *this;
}

DocumentBuilder& DocumentBuilder::appendNull (std::string_view key)
{
    bson_append_null (current(), key.data(), keyLength (key));
    countElement();
    return *this;
}

DocumentBuilder& DocumentBuilder::appendDocument (std::string_view key, const Document& value)
{
    bson_append_document (current(), key.data(), keyLength (key), value.get());
    countElement();
    return *this;
}

DocumentBuilder& DocumentBuilder::appendArray (std::string_view key, const Document& value)
{
    // Differs from appendDocument() only in the type that is recorded: the keys inside value are
    // stored as they stand, not renumbered.
    bson_append_array (current(), key.data(), keyLength (key), value.get());
    countElement();
    return *this;
}

DocumentBuilder& DocumentBuilder::appendElement (std::string_view key, const DocumentElement& value)
{
    // A missing element holds a zeroed iterator with nothing behind it to copy, so it is refused
    // before libbson reads it.
    if (! value.isValid())
        throw std::logic_error ("DocumentBuilder: cannot append a missing element");
    // The value keeps its exact BSON type, while the element's own key is replaced by the one
    // given here.
    bson_append_iter (current(), key.data(), keyLength (key), &value.getIterator());
    countElement();
    return *this;
}

DocumentBuilder& DocumentBuilder::appendAll (const Document& source)
{
    // Keys are carried over unchanged, so on an array level they are not renumbered, and a key
    // that the level already has is added a second time, not replaced.
    for (const auto& e : source.elements())
        appendElement (e.getKey(), e);
    return *this;
}

DocumentBuilder& DocumentBuilder::openDocument (std::string_view key)
{
    auto level = std::make_unique<Level>();
    bson_append_document_begin (current(), key.data(), keyLength (key), &level->child);
    // Must come before the push_back: the new child is an element of its parent, and counted
    // afterwards it would make the child's own keys start at "1".
    countElement();
    levels.push_back (std::move (level));
    return *this;
}

DocumentBuilder& DocumentBuilder::openArray (std::string_view key)
{
    auto level = std::make_unique<Level>();
    level->isArray = true;
    bson_append_array_begin (current(), key.data(), keyLength (key), &level->child);
    countElement();
    levels.push_back (std::move (level));
    return *this;
}

DocumentBuilder& DocumentBuilder::close()
{
    if (levels.empty())
        throw std::logic_error ("DocumentBuilder: close() without an open level");

    // Popping first makes current() return the parent, while the local pointer keeps child alive
    // for the end call that still needs it.
    auto level = std::move (levels.back());
    levels.pop_back();
    bson_t* parent = current();
    if (level->isArray)
        bson_append_array_end (parent, &level->child);
    else
        bson_append_document_end (parent, &level->child);
    return *this;
}

Document DocumentBuilder::build()
{
    if (! levels.empty())
        throw std::logic_error ("DocumentBuilder: build() with an open level");

    // The finished root goes to the Document, which frees it from now on. With a fresh root and a
    // count of 0, the next push() starts again at "0".
    bson_t* done = std::exchange (root, bson_new());
    rootCount = 0;
    return Document::adopt (done);
}
} // namespace driver
