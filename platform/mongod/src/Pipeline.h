#pragma once

#include "Value.h"

#include <map>
#include <string>
#include <vector>

namespace mongod
{

// The document-transforming aggregation stages ($match, $project,
// $addFields/$set, $group, $sort, $limit, $skip, $count, $unset), one
// handler each. Output stages ($out, $merge) are carried out by the engine.
class Pipeline
{
public:
    // Transforms the documents by one stage's spec (name: the stage's name).
    using Stage = void (*) (std::vector<Value>& docs, const Value& spec, const std::string& name, const Value* newDoc);
    static const std::map<std::string, Stage>& stageTable();

    // Throws CommandError for an unknown or invalid stage.
    static void validateStage (const Value& stage, bool allowOutput);
    static bool isOutputStage (const Value& stage);
    static std::vector<Value> run (std::vector<Value> docs, const std::vector<Value>& stages, const Value* newDoc = nullptr);
    static const std::string& stageName (const Value& stage) { return stage.keys[0]; }
    static void sortValues (std::vector<Value>& docs, const Value& spec);
};

} // namespace mongod
