#pragma once

#include "Value.h"

#include <map>
#include <string>

namespace mongod
{

// Aggregation expressions: field paths, variables, literals and operators.
class Expression
{
public:
    struct Variables
    {
        const Value* root = nullptr;
        std::map<std::string, const Value*> named; // this, value, new, ...
    };

    // Throws CommandError with the server's codes for type errors.
    static Value evaluate (const Value& expr, const Value& current, Variables& vars);
    static Value fieldPath (const Value& doc, const std::string& dotted);
};

} // namespace mongod
