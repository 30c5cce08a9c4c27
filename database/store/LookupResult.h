#pragma once

#include <utility>

// What a lookup of one stored document came back with: the record, nothing
// (the store answered and holds no such document) or a failure (the store
// could not be asked or did not answer; the failure has been reported).
template <typename Record>
class LookupResult
{
public:
    enum class Outcome
    {
        found,
        notFound,
        failed
    };

    static LookupResult found (Record record) { return LookupResult (Outcome::found, std::move (record)); }
    static LookupResult notFound() { return LookupResult (Outcome::notFound, {}); }
    static LookupResult failed() { return LookupResult (Outcome::failed, {}); }

    Outcome getOutcome() const noexcept { return outcome; }
    bool isFound() const noexcept { return outcome == Outcome::found; }
    bool hasFailed() const noexcept { return outcome == Outcome::failed; }

    // The record found; an empty record unless found.
    const Record& getRecord() const noexcept { return record; }
    Record& getRecord() noexcept { return record; }

private:
    LookupResult (Outcome o, Record r)
        : outcome (o)
        , record (std::move (r))
    {
    }

    Outcome outcome;
    Record record;
};
