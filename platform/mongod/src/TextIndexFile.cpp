/*
 * Saves the postings of a text index as one binary stream and loads them back only when token,
 * listing and checksum agree. Writer and Reader mirror each other: both feed the bytes they move
 * to a Checksum and keep an ok flag that stays false after the first failure, so a run of calls
 * can be tested once at its end. Integers and postings go out as raw memory, so the format follows
 * the machine's byte order and the layout of Index::Posting.
 */
#include "TextIndexFile.h"

#include "OwnedBson.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <unistd.h>

namespace mongod
{

namespace
{
constexpr char kMagic[8] = { 'O', 'R', 'V', 'T', 'X', 'T', '0', '1' };

// A checksum of every byte written or read, eight at a time where it can.
class Checksum
{
public:
    // The result depends on how the bytes are split between calls: 12 bytes in one call make 5
    // mixes (one word, four single bytes), in two calls of 6 they make 12. The reader must
    // therefore ask for the same lengths as the writer.
    void add (const void* data, size_t n)
    {
        const auto* p = (const unsigned char*) data;
        for (; n >= 8; n -= 8, p += 8)
        {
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
        // Multiplication carries a change only towards higher bits; this brings it back down to
        // the low ones.
        h ^= h >> 29;
    }
    uint64_t h = 0xcbf29ce484222325ULL;
};

struct FileCloser
{
    void operator() (std::FILE* f) const { std::fclose (f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// The exact bytes identify the index, so the same fields in another order count as another index.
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
        sum.add (data, n);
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
        ok = ok && std::fread (data, 1, n, f) == n;
        if (ok)
            sum.add (data, n);
        return ok;
    }
    // The value means nothing once ok is false.
    uint64_t u64()
    {
        uint64_t v = 0;
        bytes (&v, 8);
        return v;
    }
    // A length no larger than what is left of the file.
    bool length (uint64_t& n, uint64_t unit)
    {
        // Dividing the limit, rather than multiplying n, cannot overflow: with left at 1600 and a
        // unit of 16, n may be 100 at most.
        n = u64();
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
} // namespace

std::string TextIndexFile::pathFor (const std::string& dbPath, int64_t collection) { return dbPath + "/text-" + std::to_string (collection) + ".postings"; }

bool TextIndexFile::write (const std::string& path, uint64_t token, const Index& index, size_t documents)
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
        w.text (listingBytes (index));
        w.u64 (documents);
        const auto& postings = index.allPostings();
        w.u64 (postings.size());
        for (const auto& [term, list] : postings)
        {
            w.text (term);
            w.u64 (list.size());
            w.bytes (list.data(), list.size() * sizeof (Index::Posting));
        }
        // Taken before it is written, since u64 adds these bytes to the sum too; read takes its
        // own at the same point.
        const uint64_t sum = w.sum.value();
        w.u64 (sum);
        w.u64 (token);
        // Bytes may still wait in the stdio buffer, so a failed write may show only at the flush.
        if (! w.ok || std::fflush (file.get()) != 0)
        {
            file.reset();
            unlink (temporary.c_str());
            return false;
        }
    }
    // Until this rename an earlier file at path stays as it was, whatever failed above.
    if (std::rename (temporary.c_str(), path.c_str()) != 0)
    {
        unlink (temporary.c_str());
        return false;
    }
    return true;
}

// After a false return out is empty, but documents may already hold the count of a refused file.
bool TextIndexFile::read (const std::string& path, uint64_t token, const Index& index, Index::PostingsMap& out, size_t& documents, std::string& why)
{
    out.clear();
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
    std::string listing;
    if (! r.bytes (magic, sizeof magic) || std::memcmp (magic, kMagic, sizeof magic) != 0 || r.u64() != token)
    {
        why = "written for another state of the store";
        return false;
    }
    if (! r.text (listing) || listing != listingBytes (index))
    {
        why = "written for another index";
        return false;
    }
    documents = (size_t) r.u64();
    uint64_t terms = 0;
    // A term takes at least 16 bytes: the eight-byte length of its text and the eight-byte count
    // of its postings.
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
    const uint64_t sum = r.sum.value();
    // Reads the checksum, then the closing token, then expects the end, so extra bytes also refuse
    // the file.
    if (! r.ok || r.u64() != sum || r.u64() != token || std::fgetc (file.get()) != EOF)
    {
        out.clear();
        why = "cut short or changed";
        return false;
    }
    return true;
}

} // namespace mongod
