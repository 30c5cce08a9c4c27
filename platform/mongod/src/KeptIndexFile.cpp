/*
 * Saves index data to disk and loads it back, refusing a file that does not fit the caller's token
 * or whose checksum fails. writeKept and readKept own the frame (magic, token, checksum, token)
 * and take the part in between as a callable, which works through a Writer or a Reader. Those two
 * keep a running checksum and an ok flag that stays false after the first failure, so a body can
 * do several steps and leave the final check to the frame. The two file kinds, postings and order
 * keys, differ only in their bodies, and the reading body must take the same fields in the same
 * order and sizes as the writing one.
 */
#include "KeptIndexFile.h"

#include "OwnedBson.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <unistd.h>

namespace mongod
{

namespace
{
constexpr char kMagic[8] = { 'O', 'R', 'V', 'K', 'E', 'P', 'T', '1' };

// A checksum of every byte written or read, eight at a time where it can.
class Checksum
{
public:
    // The result depends on how the data is cut into calls, not only on the bytes: 12 bytes in one
    // call are mixed as one word and four single bytes, but as three calls of four they are twelve
    // single bytes. Reader must therefore ask for the same pieces that Writer wrote.
    void add (const void* data, size_t n)
    {
        const auto* p = (const unsigned char*) data;
        for (; n >= 8; n -= 8, p += 8)
        {
            // Copied rather than read through a cast pointer, since data may not be aligned for a
            // 64-bit load.
            uint64_t w;
            std::memcpy (&w, p, 8);
            mix (w);
        }
        for (; n > 0; --n, ++p)
            mix (*p);
    }
    uint64_t value() const { return h; }

private:
    void mix (uint64_t w)
    {
        h ^= w;
        h *= 0x100000001b3ULL;
        h ^= h >> 29;
    }
    uint64_t h = 0xcbf29ce484222325ULL;
};

struct FileCloser
{
    void operator() (std::FILE* f) const { std::fclose (f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Identifies an index inside a kept file: the raw BSON of its listing, compared byte for byte on
// reading, so a difference in field order alone makes it another index.
std::string listingBytes (const Index& index)
{
    BsonPtr b = index.listing().toBson();
    return std::string ((const char*) bson_get_data (b.get()), b->len);
}

class Writer
{
public:
    explicit Writer (std::FILE* file)
        : f (file)
    {
    }
    void bytes (const void* data, size_t n)
    {
        // An empty list has no storage to point at: nothing to write.
        if (n == 0)
            return;
        sum.add (data, n);
        // Once a write has come up short, ok stays false and nothing more is written. Callers need
        // not check after each step; writeKept looks at ok at the end.
        ok = ok && std::fwrite (data, 1, n, f) == n;
    }
    void u64 (uint64_t v) { bytes (&v, 8); }
    void text (const std::string& s)
    {
        u64 (s.size());
        bytes (s.data(), s.size());
    }
    std::FILE* f;
    Checksum sum;
    bool ok = true;
};

class Reader
{
public:
    explicit Reader (std::FILE* file)
        : f (file)
    {
    }
    bool bytes (void* data, size_t n)
    {
        if (n == 0)
            return ok;
        // Bytes enter the checksum only when the read was complete. After a failure later reads do
        // nothing, and what was read into data must not be relied on unless ok still holds.
        ok = ok && std::fread (data, 1, n, f) == n;
        if (ok)
            sum.add (data, n);
        return ok;
    }
    uint64_t u64()
    {
        uint64_t v = 0;
        bytes (&v, 8);
        return v;
    }
    // A length no larger than what is left of the file.
    bool length (uint64_t& n, uint64_t unit)
    {
        n = u64();
        // Checked before anything is resized, so a damaged length cannot ask for more memory than
        // the file could fill. In a file of 1000 bytes, a count of 4-byte items may be 250 at
        // most. Dividing left avoids the overflow that n * unit could have.
        ok = ok && n <= left / unit;
        return ok;
    }
    bool text (std::string& s)
    {
        uint64_t n = 0;
        if (! length (n, 1))
            return false;
        s.resize (n);
        return bytes (s.data(), n);
    }
    std::FILE* f;
    Checksum sum;
    uint64_t left = 0;
    bool ok = true;
};

// Writes a kept file: the magic and the token, what body writes, the
// checksum and the token again, into a temporary file renamed over path.
template <typename Body>
bool writeKept (const std::string& path, uint64_t token, Body body)
{
    const std::string temporary = path + ".part";
    {
        FilePtr file (std::fopen (temporary.c_str(), "wb"));
        if (! file)
            return false;
        std::setvbuf (file.get(), nullptr, _IOFBF, 1 << 20);
        Writer w (file.get());
        w.bytes (kMagic, sizeof kMagic);
        w.u64 (token);
        body (w);
        // Taken before the next call, because u64 adds what it writes to the same checksum.
        const uint64_t sum = w.sum.value();
        w.u64 (sum);
        w.u64 (token);
        // The flush brings out errors that buffering has held back. Only after it, and after the
        // end of this block has closed the file, is the temporary one renamed, so a failed write
        // leaves an older file at path as it was.
        if (! w.ok || std::fflush (file.get()) != 0)
        {
            file.reset();
            unlink (temporary.c_str());
            return false;
        }
    }
    if (std::rename (temporary.c_str(), path.c_str()) != 0)
    {
        unlink (temporary.c_str());
        return false;
    }
    return true;
}

// Reads a kept file written with the token: body reads what is between the
// token and the checksum (false: not this file); true once all of it was
// read and the checksum and the token at the end hold.
template <typename Body>
bool readKept (const std::string& path, uint64_t token, std::string& why, Body body)
{
    FilePtr file (std::fopen (path.c_str(), "rb"));
    if (! file)
    {
        why = "no file";
        return false;
    }
    std::setvbuf (file.get(), nullptr, _IOFBF, 1 << 20);
    Reader r (file.get());
    std::fseek (file.get(), 0, SEEK_END);
    r.left = (uint64_t) std::max<long> (0, std::ftell (file.get()));
    std::fseek (file.get(), 0, SEEK_SET);
    char magic[8] = {};
    // The order matters: magic first, then the token, each read moving on through the file.
    if (! r.bytes (magic, sizeof magic) || std::memcmp (magic, kMagic, sizeof magic) != 0 || r.u64() != token)
    {
        why = "written for another state of the store";
        return false;
    }
    // A body that returns false has to set why itself. One that merely ran out of data may return
    // true, as r.ok is tested below.
    if (! body (r))
        return false;
    // Saved before the stored checksum is read, since that read changes r.sum. The end-of-file
    // test then turns down a file with extra bytes after the second token.
    const uint64_t sum = r.sum.value();
    if (! r.ok || r.u64() != sum || r.u64() != token || std::fgetc (file.get()) != EOF)
    {
        why = "cut short or changed";
        return false;
    }
    return true;
}
} // namespace

std::string KeptIndexFile::pathFor (const std::string& dbPath, int64_t collection) { return dbPath + "/text-" + std::to_string (collection) + ".postings"; }

bool KeptIndexFile::write (const std::string& path, uint64_t token, const Index& index, size_t documents)
{
    return writeKept (path, token,
                      [&] (Writer& w)
                      {
        w.text (listingBytes (index));
        w.u64 (documents);
        const auto& postings = index.allPostings();
        w.u64 (postings.size());
        for (const auto& [term, list] : postings)
        {
            w.text (term);
            w.u64 (list.size());
            // Postings go out as raw memory, with the struct's layout and the machine's byte
            // order. A change to Index::Posting therefore calls for a new kMagic, or files of the
            // old layout would still pass the checks.
            w.bytes (list.data(), list.size() * sizeof (Index::Posting));
        }
    });
}

// The file is unpacked straight into out before the checksum is known, which is why out is cleared
// again on failure. documents may have been set by then too, so it counts only when the result is
// true.
bool KeptIndexFile::read (const std::string& path, uint64_t token, const Index& index, Index::PostingsMap& out, size_t& documents, std::string& why)
{
    out.clear();
    const bool ok = readKept (path, token, why,
                              [&] (Reader& r)
                              {
        std::string listing;
        if (! r.text (listing) || listing != listingBytes (index))
        {
            why = "written for another index";
            return false;
        }
        documents = (size_t) r.u64();
        uint64_t terms = 0;
        // A term takes at least 16 bytes, the length of its text and the length of its list. That
        // bounds the count before reserve uses it.
        r.length (terms, 16);
        out.reserve ((size_t) terms);
        std::string term;
        for (uint64_t t = 0; r.ok && t < terms; ++t)
        {
            uint64_t n = 0;
            if (! r.text (term) || ! r.length (n, sizeof (Index::Posting)))
                break;
            auto& list = out[term];
            list.resize ((size_t) n);
            r.bytes (list.data(), (size_t) n * sizeof (Index::Posting));
        }
        return true;
    });
    if (! ok)
        out.clear();
    return ok;
}

std::string KeptIndexFile::keysPathFor (const std::string& dbPath, int64_t collection)
{
    return dbPath + "/keys-" + std::to_string (collection) + ".orderkeys";
}

namespace
{
template <typename T>
void writeVector (Writer& w, const std::vector<T>& v)
{
    w.u64 (v.size());
    w.bytes (v.data(), v.size() * sizeof (T));
}

template <typename T>
bool readVector (Reader& r, std::vector<T>& v)
{
    uint64_t n = 0;
    if (! r.length (n, sizeof (T)))
        return false;
    v.resize ((size_t) n);
    return r.bytes (v.data(), (size_t) n * sizeof (T));
}
} // namespace

// Runs over the indexes twice. The first pass settles the keys and finds out which indexes can
// export them, because their number goes into the file ahead of the sections; the second fetches
// the pointers again and writes. With no index to keep it returns false and does not touch path.
bool KeptIndexFile::writeOrderKeys (const std::string& path, uint64_t token, const std::vector<Index*>& indexes, size_t documents)
{
    std::vector<Index*> kept;
    for (Index* index : indexes)
    {
        if (! index->keysAreKeepable())
            continue;
        index->orderedKeysToKeep().settle();
        const std::string* bytes = nullptr;
        const std::vector<uint32_t>* offsets = nullptr;
        const std::vector<uint32_t>* seqs = nullptr;
        bool uniform = false;
        size_t stride = 0;
        if (index->orderedKeysToKeep().exportSorted (bytes, offsets, seqs, uniform, stride))
            kept.push_back (index);
    }
    if (kept.empty())
        return false;
    return writeKept (path, token,
                      [&] (Writer& w)
                      {
        w.u64 (documents);
        w.u64 (kept.size());
        for (Index* index : kept)
        {
            const std::string* bytes = nullptr;
            const std::vector<uint32_t>* offsets = nullptr;
            const std::vector<uint32_t>* seqs = nullptr;
            bool uniform = false;
            size_t stride = 0;
            index->orderedKeysToKeep().exportSorted (bytes, offsets, seqs, uniform, stride);
            w.text (listingBytes (*index));
            w.u64 (index->multiKeyDocuments());
            w.u64 (uniform ? 1 : 0);
            w.u64 (stride);
            w.text (*bytes);
            writeVector (w, *offsets);
            writeVector (w, *seqs);
        }
    });
}

bool KeptIndexFile::readOrderKeys (const std::string& path, uint64_t token, const std::vector<Index*>& indexes, size_t& documents, std::string& why)
{
    struct Section
    {
        Index* index = nullptr;
        uint64_t multiKey = 0, uniform = 0, stride = 0;
        std::string bytes;
        std::vector<uint32_t> offsets, seqs;
    };
    // Sections are gathered here first and handed to the indexes only after readKept has confirmed
    // the checksum, so a damaged file changes no index.
    std::vector<Section> sections;
    std::vector<std::string> listings;
    for (Index* index : indexes)
        listings.push_back (listingBytes (*index));
    const bool ok = readKept (path, token, why,
                              [&] (Reader& r)
                              {
        documents = (size_t) r.u64();
        uint64_t count = 0;
        r.length (count, 64);
        for (uint64_t i = 0; r.ok && i < count; ++i)
        {
            Section sec;
            std::string listing;
            if (! r.text (listing))
                break;
            sec.multiKey = r.u64();
            sec.uniform = r.u64();
            sec.stride = r.u64();
            if (! r.text (sec.bytes) || ! readVector (r, sec.offsets) || ! readVector (r, sec.seqs))
                break;
            // A section whose listing fits none of the indexes keeps a null index and is passed
            // over below, as is one whose index already has its keys.
            for (size_t k = 0; k < indexes.size(); ++k)
                if (listings[k] == listing && indexes[k]->keysAreKeepable())
                    sec.index = indexes[k];
            sections.push_back (std::move (sec));
        }
        return true;
    });
    if (! ok)
        return false;
    for (Section& sec : sections)
    {
        if (! sec.index || sec.index->keysKept)
            continue;
        sec.index->orderedKeysToKeep().importSorted (std::move (sec.bytes), std::move (sec.offsets), std::move (sec.seqs), sec.uniform != 0,
                                                     (size_t) sec.stride);
        sec.index->adoptOrderKeys ((size_t) sec.multiKey);
    }
    return true;
}

} // namespace mongod
