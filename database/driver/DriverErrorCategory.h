#pragma once

#include <string>
#include <system_error>

namespace driver
{
// The error categories of the database layer. A DriverException's code is
// the number the failure was reported with (the server's own code for
// server errors, libmongoc's code for client-side errors) in one of these
// categories; message() gives a short description of that code.
class DriverErrorCategory : public std::error_category
{
public:
    enum class Kind
    {
        server, // reported by the server (a command, query or write error)
        client, // raised inside the driver (connection, selection, protocol)
        document // malformed document or JSON text
    };

    const char* name() const noexcept override;
    std::string message (int code) const override;

    Kind getKind() const noexcept { return kind; }

    static const DriverErrorCategory& server();
    static const DriverErrorCategory& client();
    static const DriverErrorCategory& document();

private:
    explicit DriverErrorCategory (Kind k) noexcept
        : kind (k)
    {
    }

    Kind kind;
};
} // namespace driver
