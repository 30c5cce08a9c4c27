/*
 * Turns a numeric error code into text, choosing the table by the kind of category it belongs to,
 * so the same number can read differently: 2 is "bad value" from the server but "stream error"
 * from the client. Three accessors each hand out one shared instance, and DriverException pairs a
 * code with one of them. Codes outside the tables still get a general text, so a lookup always
 * yields a description.
 */
#include "database/driver/DriverErrorCategory.h"

namespace driver
{
const char* DriverErrorCategory::name() const noexcept
{
    switch (kind)
    {
        case Kind::server:
            return "database.server";
        case Kind::client:
            return "database.client";
        case Kind::document:
            return "database.document";
    }
    // Reached when kind holds none of the enumerators, so the function returns a valid string on
    // every path.
    return "database";
}

std::string DriverErrorCategory::message (int code) const
{
    // The kind is tested before the code because the number spaces overlap: 13 is "unauthorized"
    // here, while the client table has no 13 and answers "driver error".
    if (kind == Kind::server)
    {
        switch (code)
        {
            case 2:
                return "bad value";
            case 11:
                return "user not found";
            case 13:
                return "unauthorized";
            case 26:
                return "namespace not found";
            case 27:
                return "index not found";
            case 48:
                return "namespace exists";
            case 50:
                return "operation exceeded time limit";
            case 59:
                return "command not found";
            case 85:
                return "index options conflict";
            case 86:
                return "index key specs conflict";
            case 96:
                return "operation failed";
            case 11000:
                return "duplicate key";
            default:
                return "server error";
        }
    }

    if (kind == Kind::client)
    {
        switch (code)
        {
            case 1:
            case 2:
            case 4:
            case 6:
                return "stream error";
            case 3:
                return "host name could not be resolved";
            case 5:
                return "connection failed";
            case 7:
                return "client not ready";
            case 8:
                return "message too big";
            case 14:
                return "invalid reply";
            case 15:
                return "unsupported wire version";
            case 16:
                return "invalid cursor";
            case 22:
                return "invalid argument";
            case 13052:
                return "unsupported wire version";
            case 13053:
                return "server selection failed";
            default:
                return "driver error";
        }
    }

    // Document errors share this one text whatever their code; the detail is in the exception's
    // own message.
    return "invalid document";
}

const DriverErrorCategory& DriverErrorCategory::server()
{
    // std::error_category compares by address, so every server error must refer to this same
    // object. The function-local static is built once, on first use, even when several threads
    // call at the same time.
    static const DriverErrorCategory c (Kind::server);
    return c;
}

const DriverErrorCategory& DriverErrorCategory::client()
{
    static const DriverErrorCategory c (Kind::client);
    return c;
}

const DriverErrorCategory& DriverErrorCategory::document()
{
    static const DriverErrorCategory c (Kind::document);
    return c;
}
} // namespace driver
