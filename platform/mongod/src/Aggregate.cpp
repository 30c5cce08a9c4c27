// The aggregate command: reading the input, running the transforming stages
// and writing the results of an output stage ($out, $merge).

#include "CommandArgs.h"
#include "CommandError.h"
#include "Engine.h"
#include "Pipeline.h"

#include <climits>

namespace mongod
{

// The collection an output stage writes.
struct OutputTarget
{
    std::string stage; // "$out" or "$merge"
    std::string db, collection;
};

// What $merge does with each result: the fields that find its partner, and
// what happens when there is one and when there is none.
struct MergeOptions
{
    // Replaced as a whole when the stage gives its own 'on'.
    std::vector<std::string> on { "_id" };
    // The first is a key of matchedModes(), where "pipeline" stands for a whenMatched given as an
    // array.
    std::string whenMatched = "merge", whenNotMatched = "insert";
    std::vector<Value> matchedPipeline;
};

namespace
{

// An aggregate command as given.
struct AggregateRequest
{
    std::string collection;
    std::vector<Value> stages; // the transforming stages
    Value output; // the final $out or $merge; missing when results go back
    int64_t batchSize = 101;
};

// Splits the command into the transforming stages and the output stage, and refuses a malformed
// command before any collection is read.
AggregateRequest parseRequest (const BsonView& cmd)
{
    AggregateRequest req;
    // The collection-less form {aggregate: 1} carries a number here and is refused.
    BsonView collName = get (cmd, "aggregate");
    if (collName.type != BSON_TYPE_UTF8)
        throw CommandError (73, "aggregate without a collection is not supported");
    req.collection = collName.str();
    BsonView pipelineView = get (cmd, "pipeline");
    if (pipelineView.type != BSON_TYPE_ARRAY)
        throw CommandError (2, "'pipeline' option must be specified as an array");
    BsonView cursorOpts = get (cmd, "cursor");
    if (cursorOpts.type != BSON_TYPE_DOCUMENT)
        throw CommandError (9, "The 'cursor' option is required, except for aggregate with the explain argument");
    req.batchSize = getInt (cursorOpts, "batchSize", 101);
    Value pipeline = Value::fromView (pipelineView);
    // The flag is true for the last stage alone: three stages get false, false, true. This runs
    // first because the code below reads a stage's items[0] without a check of its own.
    for (size_t i = 0; i < pipeline.items.size(); ++i)
        Pipeline::validateStage (pipeline.items[i], i + 1 == pipeline.items.size());
    req.stages = std::move (pipeline.items);
    // From here on the stages hold transforming work only; an output left missing is what tells
    // cmdAggregate to return the results.
    if (! req.stages.empty() && Pipeline::isOutputStage (req.stages.back()))
    {
        req.output = std::move (req.stages.back());
        req.stages.pop_back();
    }
    // Starts at 1 because the first stage may use $text: it becomes the filter that reads the
    // collection.
    for (size_t i = 1; i < req.stages.size(); ++i)
        if (Pipeline::stageName (req.stages[i]) == "$match")
        {
            const Value& spec = req.stages[i].items[0];
            if (spec.isDocument() && spec.find ("$text"))
                throw CommandError (17313, "$match with $text is only allowed as the first pipeline stage");
        }
    return req;
}

// A leading $match is taken off the stages: it reads through the indexes.
std::unique_ptr<Matcher> takeLeadingMatch (AggregateRequest& req)
{
    // No leading $match means no filter, and the whole collection is the input. Only the first
    // stage is taken; a second $match stays in the pipeline.
    if (req.stages.empty() || Pipeline::stageName (req.stages[0]) != "$match")
        return nullptr;
    if (! req.stages[0].items[0].isDocument())
        throw CommandError (15959, "the match filter must be an expression in an object");
    // Serialized before the erase, which destroys the stage.
    std::string fb = req.stages[0].items[0].toBytes();
    req.stages.erase (req.stages.begin());
    return std::make_unique<Matcher> ((const uint8_t*) fb.data(), (uint32_t) fb.size());
}

// {$group: {_id: <constant>, <name>: {$sum: <number>}}} as the only stage
// counts the input without copying any document.
bool isCountOnly (const std::vector<Value>& stages, const Value& output)
{
    // With an output stage the ordinary path is taken.
    if (stages.size() != 1 || Pipeline::stageName (stages[0]) != "$group" || ! output.isMissing())
        return false;
    const Value& spec = stages[0].items[0];
    // A string _id may be a field path and a document an expression; either could differ between
    // documents, so neither counts as constant here.
    if (! spec.isDocument() || spec.keys.size() != 2 || spec.keys[0] != "_id" || spec.items[0].isString() || spec.items[0].isDocument())
        return false;
    const Value& acc = spec.items[1];
    return acc.isDocument() && acc.keys.size() == 1 && acc.keys[0] == "$sum" && acc.items[0].isNumber();
}

// Multiplies instead of adding per document: {$sum: 1} over 250 documents gives 250. An empty
// input forms no group and so gives no result, not a zero.
std::vector<Value> countOnly (const Value& spec, size_t n)
{
    if (n == 0)
        return {};
    Value d = Value::emptyDocument();
    d.append ("_id", spec.items[0]);
    const Value& inc = spec.items[1].items[0];
    if (inc.type == BSON_TYPE_DOUBLE)
    {
        d.append (spec.keys[1], Value::fromDouble (inc.d * (double) n));
    }
    else
    {
        // The result stays 32-bit only if the summand was and the total fits: an int32 2 over
        // 1,500,000,000 documents makes 3,000,000,000, above INT32_MAX, and becomes an int64. An
        // int64 summand stays int64 however small the total.
        int64_t total = inc.i * (int64_t) n;
        bool fits = total >= INT32_MIN && total <= INT32_MAX && inc.type == BSON_TYPE_INT32;
        d.append (spec.keys[1], fits ? Value::fromInt32 ((int32_t) total) : Value::fromInt64 (total));
    }
    return { std::move (d) };
}

std::vector<Value> transform (std::vector<Collection::Hit>& input, const AggregateRequest& req)
{
    // A leading $match is already off the stages and applied to the input, so a $match followed by
    // a counting $group also gets here, and the input's size is the filtered count.
    if (isCountOnly (req.stages, req.output))
        return countOnly (req.stages[0].items[0], input.size());
    std::vector<Value> docs;
    docs.reserve (input.size());
    for (const auto& h : input)
        docs.push_back (Value::fromDocumentBytes ((const uint8_t*) h.doc->data(), (uint32_t) h.doc->size()));
    // The hits are not needed once decoded; dropping them keeps the pipeline from running with
    // both forms held.
    input.clear();
    return Pipeline::run (std::move (docs), req.stages);
}

// Accepts a plain name, or a document naming db and coll, which $merge holds under "into" and $out
// holds directly. The command's database applies unless the stage names one.
OutputTarget outputTarget (const std::string& db, const Value& output)
{
    OutputTarget t { Pipeline::stageName (output), db, {} };
    const Value& spec = output.items[0];
    if (spec.isString())
    {
        t.collection = spec.s;
    }
    else if (spec.isDocument())
    {
        const Value* into = t.stage == "$merge" ? spec.find ("into") : &spec;
        if (t.stage == "$out" && spec.find ("db"))
            t.db = spec.find ("db")->s;
        if (into && into->isString())
        {
            t.collection = into->s;
        }
        else if (into && into->isDocument())
        {
            if (const Value* d = into->find ("db"))
                t.db = d->s;
            if (const Value* cl = into->find ("coll"))
                t.collection = cl->s;
        }
    }
    // Also catches a spec of another type, a $merge without "into" and a document without "coll",
    // which all leave the name empty.
    if (t.collection.empty())
        throw CommandError (t.stage == "$merge" ? 51178 : 16990, t.stage + " needs a target collection name");
    return t;
}

// Brings both spellings to a list: "sku" and ["sku"] give the same result.
std::vector<std::string> mergeOn (const Value& o)
{
    std::vector<std::string> on;
    if (o.isString())
    {
        on.push_back (o.s);
        return on;
    }
    if (! o.isArray())
        throw CommandError (51186, "$merge 'on' field must be either a string or an array of strings");
    for (const Value& f : o.items)
    {
        if (! f.isString())
            throw CommandError (51134, "$merge 'on' array elements must be strings");
        on.push_back (f.s);
    }
    return on;
}

// A string is only stored here; parseMerge checks it against the known modes. An array selects the
// pipeline mode and is checked stage by stage.
void setWhenMatched (MergeOptions& m, const Value& w)
{
    if (w.isString())
    {
        m.whenMatched = w.s;
        return;
    }
    if (! w.isArray())
        throw CommandError (51191, "$merge 'whenMatched' must be a string or an array");
    m.whenMatched = "pipeline";
    m.matchedPipeline = w.items;
    for (const Value& s : m.matchedPipeline)
    {
        Pipeline::validateStage (s, false);
        const std::string& sn = Pipeline::stageName (s);
        // These stages reshape a document without multiplying or grouping it, which is why
        // runMatchedPipeline can take the first result as the whole answer.
        if (sn != "$addFields" && sn != "$set" && sn != "$project" && sn != "$unset")
            throw CommandError (51199, "$merge 'whenMatched' pipeline may only contain $addFields, $set, $project or $unset");
    }
}

// The stored document that replaces an existing one, by the whenMatched
// mode; false leaves the existing one as it is.
using MatchedMode = bool (*) (const Collection& target, const Value& existing, const Value& incoming, const MergeOptions& m, Value& out);

// Existing {_id: 1, a: 1, b: 2} with incoming {_id: 9, b: 3, c: 4} becomes {_id: 1, a: 1, b: 3, c:
// 4}. The incoming _id is skipped because partners can be matched on other fields, and the stored
// document must keep its identity.
bool mergeFields (const Collection&, const Value& existing, const Value& incoming, const MergeOptions&, Value& out)
{
    out = existing;
    for (size_t i = 0; i < incoming.items.size(); ++i)
        if (incoming.keys[i] != "_id")
            out.set (incoming.keys[i], incoming.items[i]);
    return true;
}

// Fields that only the existing document has are dropped: {_id: 1, a: 1, b: 2} with {_id: 9, b: 3}
// becomes {_id: 1, b: 3}. Relies on the stored document having an _id.
bool replaceFields (const Collection&, const Value& existing, const Value& incoming, const MergeOptions&, Value& out)
{
    out = Value::emptyDocument();
    out.append ("_id", *existing.find ("_id"));
    for (size_t i = 0; i < incoming.items.size(); ++i)
        if (incoming.keys[i] != "_id")
            out.append (incoming.keys[i], incoming.items[i]);
    return true;
}

bool keepExisting (const Collection&, const Value&, const Value&, const MergeOptions&, Value&) { return false; }

// Ends the whole merge at the first match; results written before it stay, as writeOutput commits
// on an error too.
bool failOnMatch (const Collection& target, const Value&, const Value&, const MergeOptions&, Value&)
{
    throw CommandError (11000, "E11000 duplicate key error collection: " + target.ns() + " index: _id_ dup key");
}

bool runMatchedPipeline (const Collection&, const Value& existing, const Value& incoming, const MergeOptions& m, Value& out)
{
    // Runs over the one existing document, with the incoming result handed in beside it. No output
    // leaves the stored document alone.
    std::vector<Value> result = Pipeline::run ({ existing }, m.matchedPipeline, &incoming);
    if (result.empty())
        return false;
    out = std::move (result[0]);
    // The stages may have changed or removed the _id, so the stored one is put back.
    out.set ("_id", *existing.find ("_id"));
    idFirst (out);
    return true;
}

// The keys are also the list of valid whenMatched values, so a new mode needs just a row here and
// its function.
const std::map<std::string, MatchedMode>& matchedModes()
{
    static const std::map<std::string, MatchedMode> table {
        { "merge", mergeFields }, { "replace", replaceFields }, { "keepExisting", keepExisting }, { "fail", failOnMatch }, { "pipeline", runMatchedPipeline },
    };
    return table;
}

// A $merge given as a plain collection name keeps all the defaults.
MergeOptions parseMerge (const Value& spec)
{
    MergeOptions m;
    if (spec.isDocument())
    {
        if (const Value* o = spec.find ("on"))
            m.on = mergeOn (*o);
        if (const Value* w = spec.find ("whenMatched"))
            setWhenMatched (m, *w);
        if (const Value* w = spec.find ("whenNotMatched"))
        {
            if (! w->isString())
                throw CommandError (51192, "$merge 'whenNotMatched' must be a string");
            m.whenNotMatched = w->s;
        }
    }
    // Checked here so that the lookup with at() in mergeInto always finds its mode.
    if (! matchedModes().count (m.whenMatched))
        throw CommandError (2, "Enumeration value '" + m.whenMatched + "' for field 'whenMatched' is not a valid value.");
    if (m.whenNotMatched != "insert" && m.whenNotMatched != "discard" && m.whenNotMatched != "fail")
        throw CommandError (2, "Enumeration value '" + m.whenNotMatched + "' for field 'whenNotMatched' is not a valid value.");
    return m;
}

// A unique index whose fields are exactly the 'on' fields.
bool hasUniqueIndexOn (const Collection* target, const std::vector<std::string>& on)
{
    // A collection that does not exist has no index, so merging into a new one works on _id alone.
    if (! target)
        return false;
    for (const auto& idx : target->indexes)
    {
        // Equal sizes plus each 'on' field being present make the two sets equal, whatever their
        // order: ["a", "b"] fits an index on b, a but not one on a, b, c.
        if (! idx->unique || idx->text || idx->fields.size() != on.size())
            continue;
        bool all = true;
        for (const std::string& f : on)
        {
            bool has = false;
            for (const auto& ff : idx->fields)
                has = has || ff.first == f;
            all = all && has;
        }
        if (all)
            return true;
    }
    return false;
}

// The equality filter on the 'on' fields that finds a result's partner.
std::string partnerFilter (Value& d, const std::vector<std::string>& on)
{
    // Builds one equality per field, keyed by its path: 'on' ["a.b"] with {a: {b: 5}} gives
    // {"a.b": 5}.
    Value filter = Value::emptyDocument();
    for (const std::string& f : on)
    {
        const Value* v = d.path (f);
        // A result without an _id goes through idFirst before the second lookup. This changes the
        // caller's document, so the _id searched for is also the one inserted.
        if (f == "_id" && ! v)
        {
            idFirst (d);
            v = d.find ("_id");
        }
        if (! v || v->isNullish() || v->isArray())
            throw CommandError (51132, "$merge write error: 'on' field '" + f + "' cannot be missing, null, undefined or an array");
        filter.append (f, *v);
    }
    return filter.toBytes();
}

} // namespace

// Reads the input, transforms it, then either writes the results or returns them through a cursor.
// The input is gathered and its lock released before the transformation, and writeOutput takes its
// own lock afterwards, so an output stage can target the collection it read.
BsonPtr Engine::cmdAggregate (const std::string& db, const BsonView& cmd, int64_t conn)
{
    AggregateRequest req = parseRequest (cmd);
    std::unique_ptr<Matcher> first = takeLeadingMatch (req);
    std::vector<Collection::Hit> input = aggregateInput (db, req.collection, first.get(), Deadline::after (maxTimeOf (cmd)));
    std::vector<Value> results = transform (input, req);
    Cursor cur;
    cur.ns = db + "." + req.collection;
    cur.connection = conn;
    if (! req.output.isMissing())
    {
        writeOutput (outputTarget (db, req.output), req.output.items[0], results);
        // No hits were added to the cursor, so the reply to an output stage carries no documents.
        return cursorReply (cur, req.batchSize, true, true);
    }
    // Results have no stored sequence; their position stands in for it.
    for (size_t i = 0; i < results.size(); ++i)
        cur.hits.push_back ({ (int64_t) i, DocPtr::copyOf (results[i].toBytes()), 0.0 });
    return cursorReply (cur, req.batchSize, true, false);
}

// An unknown collection reads as empty, except for a $text filter, which needs an index that
// cannot exist there.
std::vector<Collection::Hit> Engine::aggregateInput (const std::string& db, const std::string& name, const Matcher* filter, const Deadline& deadline)
{
    Collection::Selection selection;
    {
        ReadLock lock (*this);
        Collection* c = find (db, name);
        if (! c)
        {
            if (filter && filter->hasText())
                throw CommandError (27, "text index required for $text query");
            return {};
        }
        // Only sequences and document pointers are gathered under the lock; decoding happens later
        // in transform.
        if (! filter)
        {
            std::vector<Collection::Hit> input;
            input.reserve (c->docs.size());
            for (const auto& d : c->docs)
                input.push_back ({ d.first, d.second, 0.0 });
            return input;
        }
        selection = c->select (*filter);
    }
    // Evaluated outside the lock: writers do not wait for the filter.
    return Collection::evaluate (selection, *filter, 0, deadline);
}

// Names and merge options are checked before the lock is taken, so a bad spec fails with no
// transaction open. The lock then covers lookup and writes together, so the target cannot change
// in between.
void Engine::writeOutput (const OutputTarget& target, const Value& spec, std::vector<Value>& results)
{
    validateCollectionName (target.db, target.collection);
    MergeOptions merge;
    if (target.stage == "$merge")
        merge = parseMerge (spec);
    WriteLock lock (*this);
    storage.begin();
    try
    {
        Collection* existing = find (target.db, target.collection);
        if (target.stage == "$out")
            replaceContents (target, existing, results);
        else
            mergeInto (target, existing, merge, results);
    }
    catch (...)
    {
        // Commits on an error as well, so results merged before it stay stored, then passes the
        // error on.
        commitOrDie();
        throw;
    }
    commitOrDie();
}

void Engine::replaceContents (const OutputTarget& target, Collection* existing, std::vector<Value>& results)
{
    // Build the new contents beside the target so that a unique clash
    // leaves the target as it was.
    Collection fresh (target.db, target.collection, 0);
    // Takes over the definitions of the target's indexes, not their entries; a new target starts
    // with the _id index alone.
    if (existing)
        for (const auto& idx : existing->indexes)
        {
            Value spec = idx->listing();
            if (idx->text)
                spec.set ("key", idx->key);
            fresh.indexes.push_back (std::make_unique<Index> (spec));
        }
    else
        fresh.indexes.push_back (std::make_unique<Index> (Index::idIndexSpec()));
    std::vector<std::string> bodies;
    for (Value& d : results)
    {
        idFirst (d);
        bodies.push_back (d.toBytes());
        // A view into the last body, used up before the next push_back can move the strings.
        BsonView v = BsonView::document ((const uint8_t*) bodies.back().data(), (uint32_t) bodies.back().size());
        // Each result is checked against those already inserted beside it, so two results that
        // clash are found while the target is still untouched. The -1 says that there is no stored
        // document of its own to leave out.
        fresh.checkUnique (v, -1);
        fresh.insert (DocPtr::copyOf (bodies.back()));
    }
    // First change to the target: all results have passed the unique checks by now.
    Collection* c = existing ? existing : createCollection (target.db, target.collection, Value::emptyDocument());
    storage.clearCollection (c->id);
    c->clearDocuments();
    // The old documents are gone from store and memory, so numbering can start over.
    c->nextSeq = 1;
    for (const std::string& b : bodies)
        writeDocument (c, c->nextSeq, b, true);
}

void Engine::mergeInto (const OutputTarget& target, Collection* existing, const MergeOptions& m, std::vector<Value>& results)
{
    // An _id is unique without looking for an index, which also lets a missing target through.
    bool onId = m.on.size() == 1 && m.on[0] == "_id";
    if (! onId && ! hasUniqueIndexOn (existing, m.on))
        throw CommandError (51183, "Cannot find index to verify that join fields will be unique");
    Collection* c = existing ? existing : createCollection (target.db, target.collection, Value::emptyDocument());
    MatchedMode whenMatched = matchedModes().at (m.whenMatched);
    for (Value& d : results)
    {
        std::string fb = partnerFilter (d, m.on);
        Matcher partner ((const uint8_t*) fb.data(), (uint32_t) fb.size());
        // One hit is enough, as the 'on' fields are unique. The query runs afresh for each result,
        // so a result may find one that was written earlier in this loop as its partner.
        std::vector<Collection::Hit> hits = c->query (partner, 1);
        if (hits.empty())
        {
            if (m.whenNotMatched == "discard")
                continue;
            if (m.whenNotMatched == "fail")
                throw CommandError (13113,
                                    "$merge could not find a matching document in the target collection for at least one document in the source collection");
            idFirst (d);
            std::string bytes = d.toBytes();
            // Having no partner on the 'on' fields does not rule out a clash: when matching on
            // another field, the _id may already be taken.
            c->checkUnique (BsonView::document ((const uint8_t*) bytes.data(), (uint32_t) bytes.size()), -1);
            writeDocument (c, c->nextSeq, bytes, true);
            continue;
        }
        const Collection::Hit& h = hits[0];
        Value stored = Value::fromDocumentBytes ((const uint8_t*) h.doc->data(), (uint32_t) h.doc->size());
        Value updated;
        // The mode decided to keep the stored document.
        if (! whenMatched (*c, stored, d, m, updated))
            continue;
        std::string bytes = updated.toBytes();
        // An identical document is not written again.
        if (bytes == *h.doc)
            continue;
        // The document's own sequence is left out of the check; otherwise its unchanged _id would
        // clash with itself.
        c->checkUnique (BsonView::document ((const uint8_t*) bytes.data(), (uint32_t) bytes.size()), h.seq);
        writeDocument (c, h.seq, bytes, false);
    }
}

} // namespace mongod
