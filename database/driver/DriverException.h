#pragma once

#include "database/driver/Document.h"
#include "database/driver/DriverErrorCategory.h"

#include <exception>
#include <string>
#include <system_error>
#include <vector>

namespace driver
{
// The one exception of the database layer. It carries the code the failure
// was reported with (the server's error code for server errors, libmongoc's
// code otherwise) in one of the DriverErrorCategory categories, the
// message (what()), and, when the server sent one, its reply document
// (for example the "writeErrors" of a bulk write).
class DriverException : public std::exception
{
public:
    struct WriteError
    {
        int index = -1; // position of the failed operation in its write
        int code = 0;
        std::string message;
    };

    DriverException (std::error_code code, std::string message, Document reply = {});

    const char* what() const noexcept override { return message.c_str(); }
    const std::error_code& code() const noexcept { return errorCode; }

    int getErrorCode() const noexcept { return errorCode.value(); }
    // The category's text for the code, e.g. "duplicate key".
    std::string getCategoryMessage() const { return errorCode.message(); }
    bool isServerError() const noexcept;

    // libmongoc's error domain (0 when the error did not come from libmongoc).
    uint32_t getDomain() const noexcept { return domain; }

    const Document& getReply() const noexcept { return reply; }
    // The per-operation failures the reply lists (empty when none).
    std::vector<WriteError> getWriteErrors() const;

    // Builds the exception for a libmongoc error (and its reply, if any).
    static DriverException fromError (const bson_error_t& error, const bson_t* reply = nullptr);
    [[noreturn]] static void raise (const bson_error_t& error, const bson_t* reply = nullptr);

private:
    std::error_code errorCode;
    std::string message;
    Document reply;
    uint32_t domain = 0;
};
} // namespace driver
