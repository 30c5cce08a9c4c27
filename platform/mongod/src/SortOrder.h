#pragma once

#include "BsonView.h"

#include <cstdint>
#include <string>
#include <vector>

namespace mongod
{

// A parsed sort spec: how to take a document's sort keys and how
// two documents compare. The order is total: documents whose keys are all
// equal keep their natural (insertion) order, so a blocking sort and a walk
// of a pre-sorted list give the same sequence.
class SortOrder
{
public:
    // Throws CommandError(2) for a bad spec.
    explicit SortOrder (const BsonView& sort);

    bool empty() const { return keys.empty(); }
    size_t size() const { return keys.size(); }
    bool usesTextScore() const;
    // The path of the first key when it is a document field (not $natural
    // or a score), else empty.
    std::string leadingField() const;
    // 1 or -1: the direction of the first key.
    int leadingDirection() const { return keys.empty() ? 1 : keys[0].dir; }

    // Fills out[0..size()) with the document's sort keys (placeholders for
    // $natural and score keys). The views point into the document.
    void keysOf (const BsonView& doc, BsonView* out) const;
    // <0, 0 or >0; 0 only for the same sequence.
    int compare (const BsonView* ka, int64_t seqA, double scoreA, const BsonView* kb, int64_t seqB, double scoreB) const;

private:
    struct Key
    {
        std::string name;
        std::vector<std::string> path;
        int dir = 1;
        bool meta = false;
        bool natural = false;
    };
    std::vector<Key> keys;
};

} // namespace mongod
