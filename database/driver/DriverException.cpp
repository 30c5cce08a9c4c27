/*
 * Converts libmongoc errors into exceptions: the error's domain selects the category, and its
 * code, text and optional reply are carried along. A reply kept this way can later be read for the
 * individual write failures.
 */
#include "database/driver/DriverException.h"

#include "database/driver/DocumentElement.h"

#include <mongoc/mongoc.h>

namespace driver
{
DriverException::DriverException (std::error_code c, std::string m, Document r)
    : errorCode (c)
    , message (std::move (m))
    , reply (std::move (r))
{
}

// Compares addresses, which works because server() returns the same object on every call.
bool DriverException::isServerError() const noexcept { return &errorCode.category() == &DriverErrorCategory::server(); }

std::vector<DriverException::WriteError> DriverException::getWriteErrors() const
{
    std::vector<WriteError> result;
    const auto list = reply["writeErrors"];
    if (! list.isArray())
        return result;

    for (const auto& e : list.getArrayElements())
    {
        // Entries that are not documents are passed over, so the result can be shorter than the
        // reply's list.
        if (! e.isDocument())
            continue;
        const auto d = e.getDocument();
        WriteError w;
        // A missing index becomes -1, which cannot be mistaken for position 0, the first
        // operation.
        w.index = (int) d["index"].asInt64Or (-1);
        w.code = (int) d["code"].asInt64Or (0);
        w.message = d["errmsg"].asStringOr ({});
        result.push_back (std::move (w));
    }
    return result;
}

DriverException DriverException::fromError (const bson_error_t& error, const bson_t* replyDoc)
{
    // Domains not listed below count as client errors.
    const DriverErrorCategory* category = &DriverErrorCategory::client();
    switch (error.domain)
    {
        case MONGOC_ERROR_SERVER:
        case MONGOC_ERROR_WRITE_CONCERN:
            category = &DriverErrorCategory::server();
            break;
        case MONGOC_ERROR_BSON:
            category = &DriverErrorCategory::document();
            break;
        default:
            break;
    }

    std::string text (error.message);
    if (text.empty())
        text = "Unknown exception";

    Document r;
    if (replyDoc != nullptr)
        r = Document (replyDoc);

    DriverException e (std::error_code ((int) error.code, *category), std::move (text), std::move (r));
    // Kept separately because the category merges domains: server and write concern errors both
    // end up in the server category.
    e.domain = error.domain;
    return e;
}

void DriverException::raise (const bson_error_t& error, const bson_t* replyDoc) { throw fromError (error, replyDoc); }
} // namespace driver
