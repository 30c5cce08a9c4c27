/*
 * Makes random hex strings and SHA-256 digests with OpenSSL, and compares strings without stopping
 * at the first difference. Both makers throw when OpenSSL fails, so a caller does not receive a
 * partly filled value.
 */
#include "Secrets.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>
#include <vector>

namespace service
{

namespace
{
std::string toHex (const unsigned char* data, size_t size)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    out.reserve (size * 2);
    for (size_t i = 0; i < size; ++i)
    {
        // High half first: 0x2F becomes "2f", so the text has twice as many characters as there
        // are bytes.
        out += digits[data[i] >> 4];
        out += digits[data[i] & 0x0F];
    }
    return out;
}
} // namespace

std::string Secrets::randomHex (size_t bytes)
{
    std::vector<unsigned char> buf (bytes);
    if (RAND_bytes (buf.data(), static_cast<int> (bytes)) != 1)
        throw std::runtime_error ("no random bytes available");
    return toHex (buf.data(), buf.size());
}

std::string Secrets::sha256Hex (const std::string& text)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest (text.data(), text.size(), digest, &size, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error ("hashing failed");
    return toHex (digest, size);
}

bool Secrets::equalConstantTime (const std::string& a, const std::string& b)
{
    // The loop indexes b by the length of a, so the lengths must agree first.
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    // diff collects each differing bit and stays 0 only when all bytes are equal.
    for (size_t i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char> (a[i] ^ b[i]);
    return diff == 0;
}

} // namespace service
