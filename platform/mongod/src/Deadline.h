#pragma once

#include "CommandError.h"

#include <chrono>
#include <cstdint>

namespace mongod
{

// The time a command may take (maxTimeMS); by default none.
class Deadline
{
public:
    Deadline() = default;
    // After ms milliseconds from now; 0 means no limit.
    static Deadline after (int64_t ms)
    {
        Deadline d;
        if (ms > 0)
        {
            d.limited = true;
            d.at = std::chrono::steady_clock::now() + std::chrono::milliseconds (ms);
        }
        return d;
    }
    bool passed() const { return limited && std::chrono::steady_clock::now() >= at; }
    // Throws the error a command that ran out of time answers.
    void check() const
    {
        if (passed())
            throw CommandError (50, "operation exceeded time limit");
    }
    // The milliseconds left (at least 1 while limited); 0 when unlimited.
    int64_t millisLeft() const
    {
        if (! limited)
            return 0;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds> (at - std::chrono::steady_clock::now()).count();
        return left > 0 ? left : 1;
    }

private:
    bool limited = false;
    std::chrono::steady_clock::time_point at;
};

} // namespace mongod
