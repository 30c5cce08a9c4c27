#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace service
{

// The "uniqueId" of a collection: the hash of its position path in the
// user's tree, computed exactly as the application computes it, so that the
// ids the service reports match the ones the client derives from the tree it
// posted. The hash is the classic 31-multiplier string hash over Unicode code
// points, taken modulo 2^32 and read as a signed 32-bit number, then widened.
class CollectionHash
{
public:
    // Hash of a text (UTF-8 decoded into code points; invalid bytes count as
    // their byte value).
    static int64_t hashText (const std::string& utf8);

    // Path of a node given the ids from the node up to (and including) the
    // topmost node: "id|parent|...|mongoRootCollection|". The root id is
    // appended when the walk did not end with it; an empty id ends the walk.
    static std::string pathFor (const std::vector<std::string>& idsFromNodeUp);

    // uniqueId of a node whose ids, from itself upward, are given.
    static int64_t uniqueIdFor (const std::vector<std::string>& idsFromNodeUp);

    static constexpr const char* rootId = "mongoRootCollection";
};

} // namespace service
