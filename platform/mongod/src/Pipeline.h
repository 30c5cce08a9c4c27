#pragma once

#include "Value.h"

#include <vector>

namespace mongod
{

// The document-transforming aggregation stages ($match, $project,
// $addFields/$set, $group, $sort, $limit, $skip, $count, $unset). Output
// stages ($out, $merge) are carried out by the engine.
class Pipeline
{
public:
    // Throws CommandError for an unknown or invalid stage.
    static void validateStage (const Value& stage, bool allowOutput);
    static std::vector<Value> run (std::vector<Value> docs, const std::vector<Value>& stages, const Value* newDoc = nullptr);
    static const std::string& stageName (const Value& stage) { return stage.keys[0]; }
    static void sortValues (std::vector<Value>& docs, const Value& spec);
};

} // namespace mongod
