/*
 * Carries a failed command from the point of the throw to the reply: the message travels as
 * what(), the number as code. The name is looked up from the number only when a reply needs it, so
 * throwing code gives just the number and the text.
 */
#pragma once

#include <stdexcept>
#include <string>

namespace mongod
{

// An error answered to the client as {ok: 0, errmsg, code, codeName}. The
// numbers are the ones clients know; codeName is derived from the number.
class CommandError : public std::runtime_error
{
public:
    CommandError (int errorCode, const std::string& message)
        : std::runtime_error (message)
        , code (errorCode)
    {
    }

    static const char* codeNameFor (int code);

    int code;
};

// Gives null for a number that has no case here, and Engine::run then builds a name from the
// number, so a caller must test the result before using it as a string. The definition is inline
// because the header goes into several sources, which would otherwise each define the function and
// fail to link.
inline const char* CommandError::codeNameFor (int code)
{
    switch (code)
    {
        case 1:
            return "InternalError";
        case 2:
            return "BadValue";
        case 9:
            return "FailedToParse";
        case 13:
            return "Unauthorized";
        case 14:
            return "TypeMismatch";
        case 15:
            return "Overflow";
        case 20:
            return "IllegalOperation";
        case 26:
            return "NamespaceNotFound";
        case 27:
            return "IndexNotFound";
        case 40:
            return "ConflictingUpdateOperators";
        case 43:
            return "CursorNotFound";
        case 48:
            return "NamespaceExists";
        case 50:
            return "MaxTimeMSExpired";
        case 52:
            return "DollarPrefixedFieldName";
        case 59:
            return "CommandNotFound";
        case 66:
            return "ImmutableField";
        case 67:
            return "CannotCreateIndex";
        case 72:
            return "InvalidOptions";
        case 73:
            return "InvalidNamespace";
        case 85:
            return "IndexOptionsConflict";
        case 86:
            return "IndexKeySpecsConflict";
        case 96:
            return "OperationFailed";
        case 168:
            return "InvalidPipelineOperator";
        case 10334:
            return "BSONObjectTooLarge";
        case 11000:
            return "DuplicateKey";
        case 13113:
            return "MergeStageNoMatchingDocument";
        default:
            return nullptr;
    }
}

} // namespace mongod
