#pragma once

#include "Value.h"

#include <map>
#include <memory>
#include <string>

namespace mongod
{

// Inclusion or exclusion projection (find and $project), with text-score
// meta fields and, in aggregation, computed fields.
class Projection
{
public:
    // Throws CommandError for an invalid spec.
    Projection (const Value& spec, bool aggregation);
    Value apply (const Value& doc, double textScore) const;
    bool needsTextScore() const { return wantsScore; }

private:
    struct Node
    {
        int mode = 0; // 1 include, 2 exclude, 3 computed, 4 text score, 0 inner node
        Value expr;
        std::vector<std::pair<std::string, std::unique_ptr<Node>>> children;
        Node* child (const std::string& k, bool create);
    };
    void add (const std::string& path, int mode, const Value& expr);
    Value applyNode (const Node& n, const Value& doc, const Value& root, double score, bool top) const;

    Node root;
    bool inclusion = false;
    bool excludeId = false;
    bool wantsScore = false;
};

} // namespace mongod
