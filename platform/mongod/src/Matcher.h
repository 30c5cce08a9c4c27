#pragma once

#include "BsonView.h"
#include "Regex.h"

#include <bson/bson.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace mongod
{

struct TextMatches;

// A compiled query filter evaluated against raw BSON documents, with the
// equality conditions exposed so that a collection can use its indexes.
class Matcher
{
public:
    struct Equality
    {
        std::string path;
        std::vector<BsonView> values;
    };
    // A string condition that only strings beginning with `text` meet (an
    // anchored regular expression), which an ordered index can narrow to.
    struct Prefix
    {
        std::string path;
        std::string text;
    };
    struct Candidate
    {
        BsonView value; // missing when the path is absent
        bool expanded; // an element of an array at the end of the path
    };

    // Throws CommandError for a filter the query language refuses.
    Matcher (const uint8_t* filter, uint32_t length);
    explicit Matcher (const bson_t* filter)
        : Matcher (bson_get_data (filter), filter->len)
    {
    }
    ~Matcher();
    Matcher (const Matcher&) = delete;
    Matcher& operator= (const Matcher&) = delete;

    bool matches (const BsonView& doc, int64_t seq = -1) const;
    bool matchesBytes (const uint8_t* data, uint32_t len, int64_t seq = -1) const { return matches (BsonView::document (data, len), seq); }
    bool isEmpty() const { return empty; }

    // Planning information.
    const std::vector<Equality>& equalities() const { return eqs; }
    const std::vector<std::vector<Equality>>& orBranches() const { return ors; }
    // Prefix conditions at the top level (or in a top-level $and).
    const std::vector<Prefix>& prefixes() const { return prefixList; }
    bool hasText() const { return text; }
    const std::string& textSearch() const { return search; }
    // The filter is a $text search and nothing else.
    bool textOnly() const;
    void setTextScores (const TextMatches* scores) { textScores = scores; }

    static std::vector<std::string> splitPath (const std::string& path);
    // A path that a write follows, making documents on the way: one nested
    // deeper than the wire protocol allows is refused (code 15, Overflow).
    static std::vector<std::string> splitStoredPath (const std::string& path);
    static void collect (const BsonView& doc, const std::vector<std::string>& path, std::vector<Candidate>& out);

    struct Node;
    struct Op;

private:
    std::unique_ptr<Node> parseTop (const BsonView& doc, int depth);
    void parseField (Node& node, const std::string& path, const bson_iter_t* it);
    void parseOps (std::vector<Op>& ops, const BsonView& doc, const std::string& path);
    bool evalNode (const Node& n, const BsonView& doc, int64_t seq) const;
    bool evalOp (const Op& op, const std::vector<Candidate>& c, int64_t seq) const;
    static void extractEqualities (const Node& n, std::vector<Equality>& out);
    static void extractPrefixes (const Node& n, std::vector<Prefix>& out);

    std::vector<uint8_t> bytes;
    std::unique_ptr<Node> root;
    std::vector<Equality> eqs;
    std::vector<std::vector<Equality>> ors;
    std::vector<Prefix> prefixList;
    bool text = false;
    bool empty = true;
    std::string search;
    const TextMatches* textScores = nullptr;
};

} // namespace mongod
