// Writes the documents of one collection that match a query as CSV.

#include "CsvExporter.h"
#include "OwnedBson.h"

#include <mongoc/mongoc.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace
{
using UriPtr = mongod::Handle<mongoc_uri_t, mongoc_uri_destroy>;
using ClientPtr = mongod::Handle<mongoc_client_t, mongoc_client_destroy>;
using CollectionPtr = mongod::Handle<mongoc_collection_t, mongoc_collection_destroy>;
using CursorPtr = mongod::Handle<mongoc_cursor_t, mongoc_cursor_destroy>;

// The driver's global state, set up for the life of the export.
struct DriverScope
{
    DriverScope() { mongoc_init(); }
    ~DriverScope() { mongoc_cleanup(); }
};

// Hands back the exit status, so main can report and leave in one statement.
int fail (const std::string& message)
{
    fprintf (stderr, "mongoexport: %s\n", message.c_str());
    return 1;
}
} // namespace

int main (int argc, char** argv)
{
    // The default type is one that the check below refuses, so the CSV type has to be asked for
    // explicitly.
    std::string type = "json", host = "127.0.0.1", port = "27017", uri, query = "{}", fields, db, collection, out;
    for (int i = 1; i < argc; ++i)
    {
        std::string a = argv[i], value;
        bool inlineValue = false;
        size_t eq = a.find ('=');
        if (a.rfind ("--", 0) == 0 && eq != std::string::npos)
        {
            value = a.substr (eq + 1);
            a = a.substr (0, eq);
            inlineValue = true;
        }
        // Yields the inline value, even an empty one, or else consumes the next argument by moving
        // the loop's own index. False means the arguments ran out.
        auto take = [&] (std::string& target)
        {
            if (inlineValue)
            {
                target = value;
                return true;
            }
            if (i + 1 >= argc)
                return false;
            target = argv[++i];
            return true;
        };
        bool ok = true;
        if (a == "--type")
            ok = take (type);
        else if (a == "--host" || a == "-h")
            ok = take (host);
        else if (a == "--port")
            ok = take (port);
        else if (a == "--uri")
            ok = take (uri);
        else if (a == "--query" || a == "-q")
            ok = take (query);
        else if (a == "--fields" || a == "-f")
            ok = take (fields);
        else if (a == "--db" || a == "-d")
            ok = take (db);
        else if (a == "--collection" || a == "-c")
            ok = take (collection);
        else if (a == "--out" || a == "-o")
            ok = take (out);
        else if (a == "--quiet" || a == "--verbose" || a == "-v")
            continue;
        else
            return fail ("unknown option " + std::string (argv[i]));
        if (! ok)
            return fail ("option " + a + " needs a value");
    }
    if (type != "csv")
        return fail ("only --type=csv is supported");
    if (fields.empty())
        return fail ("CSV mode requires a field list");
    if (db.empty() || collection.empty())
        return fail ("--db and --collection are required");
    if (out.empty())
        return fail ("--out is required");
    // A given URI wins over host and port; the timeouts are set just for the one built here.
    if (uri.empty())
        uri = "mongodb://" + host + ":" + port + "/?serverSelectionTimeoutMS=10000&connectTimeoutMS=10000";

    bson_error_t err;
    // Parsed before the driver is set up, so a malformed query fails without any connection.
    mongod::BsonPtr filter (bson_new_from_json ((const uint8_t*) query.data(), (ssize_t) query.size(), &err));
    if (! filter)
        return fail (std::string ("invalid query: ") + err.message);

    // Declared ahead of the driver handles: locals are destroyed in reverse order, so the cleanup
    // runs after they are gone.
    DriverScope driver;
    UriPtr u (mongoc_uri_new_with_error (uri.c_str(), &err));
    if (! u)
        return fail (std::string ("invalid connection string: ") + err.message);
    ClientPtr client (mongoc_client_new_from_uri (u.get()));
    u.reset();
    CollectionPtr coll (mongoc_client_get_collection (client.get(), db.c_str(), collection.c_str()));

    // An export that fails from here on leaves no older file that could pass for its result. A
    // missing file is no error.
    unlink (out.c_str());
    // Beside the target, so that the rename stays within one directory; the process id keeps
    // parallel exports apart, as in a.csv.part42.
    std::string tmp = out + ".part" + std::to_string (getpid());
    FILE* f = fopen (tmp.c_str(), "wb");
    if (! f)
        return fail ("cannot create " + tmp + ": " + strerror (errno));
    CsvExporter csv (CsvExporter::splitFields (fields));
    std::string text = csv.header();
    bool ok = fwrite (text.data(), 1, text.size(), f) == text.size();
    bool cursorFailed = false;
    long count = 0;
    {
        CursorPtr cursor (mongoc_collection_find_with_opts (coll.get(), filter.get(), nullptr, nullptr));
        const bson_t* doc;
        // A failed write ends the loop before another document is fetched.
        while (ok && mongoc_cursor_next (cursor.get(), &doc))
        {
            text = csv.row (doc);
            ok = fwrite (text.data(), 1, text.size(), f) == text.size();
            ++count;
        }
        // The loop ends the same way after the last document and after a failure; this call tells
        // them apart.
        cursorFailed = mongoc_cursor_error (cursor.get(), &err);
    }
    // Closing flushes the buffered rest, so a full disk may show up only here.
    if (fclose (f) != 0)
        ok = false;
    if (cursorFailed || ! ok)
    {
        unlink (tmp.c_str());
        return fail (cursorFailed ? std::string ("query failed: ") + err.message : "cannot write " + tmp);
    }
    // The output name appears only once the whole file is written.
    if (rename (tmp.c_str(), out.c_str()) != 0)
    {
        unlink (tmp.c_str());
        return fail ("cannot rename " + tmp + " to " + out + ": " + strerror (errno));
    }
    fprintf (stderr, "exported %ld records\n", count);
    return 0;
}
