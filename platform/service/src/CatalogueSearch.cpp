/*
 * Answers one page of a catalogue search from a JSON request body. The request is checked first,
 * and a malformed part ends the run with a bad-request error before the scan starts. The sounds
 * then pass through scope, filters and query, the hits are sorted, and one slice is rendered.
 * Nothing is kept between requests: the next page repeats the work and starts at the offset in its
 * continuation token, which a fingerprint ties to the search.
 */
#include "CatalogueSearch.h"

#include "ApiError.h"
#include "CollectionHash.h"
#include "QueryMatcher.h"

#include <algorithm>
#include <cctype>
#include <map>

namespace service
{

namespace
{
// Splits at commas and drops empty pieces, so "a,,b," gives "a" and "b". Spaces stay part of a
// value.
std::vector<std::string> splitValues (const std::string& text)
{
    std::vector<std::string> out;
    std::string cur;
    for (char c : text)
    {
        if (c == ',')
        {
            if (! cur.empty())
                out.push_back (cur);
            cur.clear();
        }
        else
            cur += c;
    }
    if (! cur.empty())
        out.push_back (cur);
    return out;
}

// Text fields a filter or a sort may name, with the sound's value.
std::optional<std::string> textField (const Catalogue::Sound& s, const std::string& key)
{
    // Names are compared without case. An empty optional means the name is unknown, not that the
    // sound lacks a value, which lets run test a name against a default sound.
    const auto k = QueryMatcher::toLower (key);
    if (k == "description")
        return s.description;
    if (k == "category")
        return s.category;
    if (k == "subcategory")
        return s.subCategory;
    if (k == "artist")
        return s.artist;
    if (k == "library")
        return s.library;
    if (k == "libraryid")
        return s.libraryId;
    if (k == "filename")
        return s.filename;
    if (k == "id" || k == "soundid")
        return s.id;
    return std::nullopt;
}

std::optional<double> numberField (const Catalogue::Sound& s, const std::string& key)
{
    // Integer fields come back as doubles, which hold them exactly, so filter and sort need one
    // numeric path.
    const auto k = QueryMatcher::toLower (key);
    if (k == "durationseconds" || k == "duration")
        return s.durationSeconds;
    if (k == "samplerate")
        return s.sampleRate;
    if (k == "bitdepth")
        return s.bitDepth;
    if (k == "channelnumber" || k == "channels")
        return s.channels;
    return std::nullopt;
}

// Takes the size as a whole number or a string of digits, and 50 when it is absent.
int parsePageSize (const Json& body)
{
    if (! body.contains ("PageSize"))
        return 50;
    const auto& v = body["PageSize"];
    long long n = 0;
    if (v.is_string())
    {
        const auto s = v.get<std::string>();
        // Six digits at most keep stoll from overflowing. "0" and "501" pass here and fail the
        // range check below.
        if (s.empty() || s.size() > 6 || s.find_first_not_of ("0123456789") != std::string::npos)
            throw ApiError::badRequest ("PageSize must be a positive whole number");
        n = std::stoll (s);
    }
    else if (v.is_number_integer())
        n = v.get<long long>();
    else
        throw ApiError::badRequest ("PageSize must be a positive whole number");
    if (n < 1 || n > CatalogueSearch::maxPageSize)
        throw ApiError::badRequest ("PageSize must lie between 1 and 500");
    return static_cast<int> (n);
}
} // namespace

// The catalogue is held by reference, so it has to outlive this object and must not be regenerated
// during a run.
CatalogueSearch::CatalogueSearch (const Catalogue& c, std::string baseUrl)
    : catalogue (c)
    , base (std::move (baseUrl))
{
}

Json CatalogueSearch::run (const std::string& libraryScope, const Json& body, const CollectionResolver& resolver) const
{
    if (! body.contains ("Query") || ! body["Query"].is_string())
        throw ApiError::badRequest ("Query must be a string");
    const auto queryText = body["Query"].get<std::string>();
    if (queryText.size() > 4096)
        throw ApiError::badRequest ("Query is too long");
    const QueryMatcher matcher (queryText);
    const int pageSize = parsePageSize (body);

    // Filters: each one restricts the result; values of one filter are alternatives.
    struct Filter
    {
        std::string key;
        std::vector<std::string> values;
        std::set<std::string> memberSounds; // sounds of user collections named by the filter
    };
    std::vector<Filter> filters;
    if (body.contains ("Filters"))
    {
        if (! body["Filters"].is_array())
            throw ApiError::badRequest ("Filters must be an array");
        for (const auto& f : body["Filters"])
        {
            if (! f.is_object() || ! f.contains ("Key") || ! f["Key"].is_string() || ! f.contains ("Value") || ! f["Value"].is_string())
                throw ApiError::badRequest ("each filter needs the strings Key and Value");
            // Op may be left out; when present it has to be exactly "in", in lower case.
            if (f.contains ("Op") && (! f["Op"].is_string() || f["Op"].get<std::string>() != "in"))
                throw ApiError::badRequest ("the only filter operation is \"in\"");
            Filter filter;
            filter.key = f["Key"].get<std::string>();
            // A filter left without values, as by a lone comma, matches no sound and so empties
            // the result.
            filter.values = splitValues (f["Value"].get<std::string>());
            const auto lowerKey = QueryMatcher::toLower (filter.key);
            if (lowerKey == "collectionid")
            {
                // Values naming a catalogue library are left to soundInLibrary in the scan. Others
                // go to the resolver once here instead of once per sound; an unresolved value adds
                // no sounds and raises no error.
                for (const auto& v : filter.values)
                    if (catalogue.findLibrary (v) == nullptr && resolver)
                        if (auto members = resolver (v))
                            filter.memberSounds.insert (members->begin(), members->end());
            }
            else if (! textField (Catalogue::Sound(), filter.key) && ! numberField (Catalogue::Sound(), filter.key))
            {
                throw ApiError::badRequest ("unknown filter key: " + filter.key);
            }
            filters.push_back (std::move (filter));
        }
    }

    // Sort: "<field>_asc" or "<field>_desc".
    std::string sortField;
    bool ascending = true;
    if (body.contains ("Sort"))
    {
        if (! body["Sort"].is_string())
            throw ApiError::badRequest ("Sort must be a string");
        const auto sort = body["Sort"].get<std::string>();
        // Splits at the last underscore: "duration_desc" gives "duration" and descending. An
        // underscore left in the field, as in "sub_category_asc", is refused by the character
        // check further down.
        const auto us = sort.rfind ('_');
        if (us == std::string::npos || us == 0)
            throw ApiError::badRequest ("Sort must read <field>_asc or <field>_desc");
        const auto dir = sort.substr (us + 1);
        if (dir != "asc" && dir != "desc")
            throw ApiError::badRequest ("Sort must read <field>_asc or <field>_desc");
        ascending = dir == "asc";
        sortField = sort.substr (0, us);
        for (const char c : sortField)
            if (! std::isalnum (static_cast<unsigned char> (c)))
                throw ApiError::badRequest ("Sort must read <field>_asc or <field>_desc");
        // The results table may sort by fields the catalogue does not carry;
        // those keep the catalogue's order rather than failing the search.
        if (! textField (Catalogue::Sound(), sortField) && ! numberField (Catalogue::Sound(), sortField))
            sortField.clear();
    }

    // The token carries the offset and a fingerprint of the search it belongs to.
    std::string fingerprintText = libraryScope + "\n" + queryText + "\n" + sortField + (ascending ? "+" : "-");
    // Keys and values go in as sent, so reordering the filters changes the text and breaks the
    // token. The page size is left out and may differ from page to page.
    for (const auto& f : filters)
    {
        fingerprintText += "\n" + f.key + "=";
        for (const auto& v : f.values)
            fingerprintText += v + ",";
    }
    const auto fingerprint = std::to_string (static_cast<uint32_t> (CollectionHash::hashText (fingerprintText)));

    size_t offset = 0;
    if (body.contains ("ContinuationToken"))
    {
        if (! body["ContinuationToken"].is_string())
            throw ApiError::badRequest ("ContinuationToken must be a string");
        const auto token = body["ContinuationToken"].get<std::string>();
        if (! token.empty())
        {
            // "50.123" splits into offset 50 and fingerprint 123. Without a dot, off is the whole
            // token and the first test refuses it. Nine digits at most keep stoul in range.
            const auto dot = token.find ('.');
            const auto off = token.substr (0, dot);
            if (dot == std::string::npos || token.substr (dot + 1) != fingerprint || off.empty() || off.size() > 9
                || off.find_first_not_of ("0123456789") != std::string::npos)
                throw ApiError::badRequest ("the continuation token does not belong to this search");
            offset = static_cast<size_t> (std::stoul (off));
        }
    }

    std::vector<const Catalogue::Sound*> hits;
    for (const auto& s : catalogue.sounds())
    {
        if (! libraryScope.empty() && ! Catalogue::soundInLibrary (s, libraryScope))
            continue;
        bool ok = true;
        for (const auto& f : filters)
        {
            bool any = false;
            if (QueryMatcher::toLower (f.key) == "collectionid")
            {
                // A user collection counts through its resolved sound ids, a library through
                // either library id of the sound; one filter may mix both.
                any = f.memberSounds.count (s.id) > 0;
                for (const auto& v : f.values)
                    any = any || Catalogue::soundInLibrary (s, v);
            }
            else if (auto text = textField (s, f.key))
            {
                // Compares the whole field without case: "foley" matches the category "Foley",
                // "fol" does not.
                const auto lower = QueryMatcher::toLower (*text);
                for (const auto& v : f.values)
                    any = any || QueryMatcher::toLower (v) == lower;
            }
            else if (auto num = numberField (s, f.key))
            {
                for (const auto& v : f.values)
                {
                    // strtod reports where it stopped, and a value counts if something was read
                    // and nothing is left: "48000" can match a sample rate, "48000 Hz" cannot.
                    char* end = nullptr;
                    const double d = std::strtod (v.c_str(), &end);
                    any = any || (end != v.c_str() && *end == 0 && d == *num);
                }
            }
            if (! any)
            {
                ok = false;
                break;
            }
        }
        // The query runs last, on sounds that passed the filters.
        if (ok && matcher.matches (s.searchable))
            hits.push_back (&s);
    }

    if (! sortField.empty())
    {
        // Stability keeps ties in catalogue order, so the pages of one search neither overlap nor
        // skip a sound while the catalogue stays the same.
        std::stable_sort (hits.begin(), hits.end(),
                          [&] (const Catalogue::Sound* a, const Catalogue::Sound* b)
                          {
            if (auto na = numberField (*a, sortField))
            {
                // Whether a field is numeric depends on its name, so b has a value whenever a has
                // one. Descending swaps the operands; negating the test would rank equal elements
                // before each other and break the ordering the sort requires.
                const auto nb = *numberField (*b, sortField);
                return ascending ? *na < nb : nb < *na;
            }
            const auto ta = QueryMatcher::toLower (*textField (*a, sortField));
            const auto tb = QueryMatcher::toLower (*textField (*b, sortField));
            return ascending ? ta < tb : tb < ta;
        });
    }

    Json reply;
    Json sounds = Json::array();
    // With 120 hits and pages of 50, end is 50, 100 and then 120, and the last page gets no token.
    // An offset at or past the hits gives an empty page.
    const size_t end = std::min (hits.size(), offset + static_cast<size_t> (pageSize));
    for (size_t i = offset; i < end; ++i)
        sounds.push_back (catalogue.soundJson (*hits[i], base));
    reply["sounds"] = sounds;
    if (end < hits.size())
        reply["continuationToken"] = std::to_string (end) + "." + fingerprint;
    // Counts the hits over all pages, not those in this reply.
    reply["total"] = hits.size();
    return reply;
}

} // namespace service
