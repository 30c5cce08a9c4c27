/*
 * Supplies the certificate and private key for TLS, either read from a given pair of PEM files or
 * freshly made and signed by a local authority. Files are held by a handle that closes them on
 * return and on a throw alike. Issuing depends on its order: the authority is loaded and checked,
 * the key made, fields and extensions filled in, and the signature put on last.
 */
#include "CertificateIssuer.h"

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace service
{

namespace
{
std::string opensslError()
{
    // Takes the oldest entry off OpenSSL's error queue, so a second call reports the next one;
    // zero means the queue is empty.
    const unsigned long e = ERR_get_error();
    if (e == 0)
        return "unknown OpenSSL failure";
    char buf[256];
    ERR_error_string_n (e, buf, sizeof buf);
    return buf;
}

struct FileCloser
{
    void operator() (FILE* f) const
    {
        if (f)
            std::fclose (f);
    }
};

std::unique_ptr<FILE, FileCloser> openForReading (const std::string& path)
{
    std::unique_ptr<FILE, FileCloser> f (std::fopen (path.c_str(), "rb"));
    if (! f)
        throw std::runtime_error ("cannot read " + path + " (create the local certificate authority with scripts/setup)");
    return f;
}

void addExtension (X509* cert, X509* issuer, int nid, const char* value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb (&ctx);
    // The context names both certificates because key identifiers are derived from them: "hash"
    // from the subject's key, "keyid" from the issuer.
    X509V3_set_ctx (&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid (nullptr, &ctx, nid, value);
    if (ext == nullptr)
        throw std::runtime_error ("certificate extension failed: " + opensslError());
    // The certificate stores its own copy, so ext is freed here; -1 appends it at the end.
    X509_add_ext (cert, ext, -1);
    X509_EXTENSION_free (ext);
}
} // namespace

std::string CertificateIssuer::defaultAuthorityFolder()
{
    // A variable that is set but empty counts as unset.
    if (const char* env = std::getenv ("ORVANTA_SERVICE_CA_DIR"); env != nullptr && *env != 0)
        return env;
    return "/var/lib/orvanta-service-ca";
}

CertificateIssuer::Issued CertificateIssuer::loadPair (const std::string& certificatePath, const std::string& keyPath)
{
    Issued out;
    {
        auto f = openForReading (certificatePath);
        out.certificate.reset (PEM_read_X509 (f.get(), nullptr, nullptr, nullptr));
    }
    {
        auto f = openForReading (keyPath);
        out.key.reset (PEM_read_PrivateKey (f.get(), nullptr, nullptr, nullptr));
    }
    if (! out.certificate || ! out.key)
        throw std::runtime_error ("cannot parse the certificate or key: " + opensslError());
    return out;
}

CertificateIssuer::Issued CertificateIssuer::issueFromAuthority (const std::string& folder)
{
    std::unique_ptr<X509, void (*) (X509*)> caCert (nullptr, X509_free);
    std::unique_ptr<EVP_PKEY, void (*) (EVP_PKEY*)> caKey (nullptr, EVP_PKEY_free);
    {
        auto f = openForReading (folder + "/ca.crt");
        caCert.reset (PEM_read_X509 (f.get(), nullptr, nullptr, nullptr));
    }
    {
        auto f = openForReading (folder + "/ca.key");
        caKey.reset (PEM_read_PrivateKey (f.get(), nullptr, nullptr, nullptr));
    }
    if (! caCert || ! caKey)
        throw std::runtime_error ("cannot parse the certificate authority in " + folder + ": " + opensslError());
    // The comparison gives -1 for a past date and 0 for one it cannot read, so both count as
    // expired.
    if (X509_cmp_current_time (X509_get0_notAfter (caCert.get())) <= 0)
        throw std::runtime_error ("the local certificate authority has expired; run scripts/setup again");

    Issued out;
    out.key.reset (EVP_EC_gen ("P-256"));
    if (! out.key)
        throw std::runtime_error ("key generation failed: " + opensslError());

    out.certificate.reset (X509_new());
    X509* cert = out.certificate.get();
    // The field counts from zero: 2 stands for X.509 version 3, which extensions require.
    X509_set_version (cert, 2);

    unsigned char serial[16];
    RAND_bytes (serial, sizeof serial);
    // Clears the top bit of the most significant byte, 0xFF becoming 0x7F, so the encoded integer
    // needs no extra leading zero byte to stay positive.
    serial[0] &= 0x7F;
    BIGNUM* bn = BN_bin2bn (serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER (bn, X509_get_serialNumber (cert));
    BN_free (bn);

    // Valid from an hour ago (clock skew) for 30 days; a new one is made at every start.
    X509_gmtime_adj (X509_getm_notBefore (cert), -3600);
    X509_gmtime_adj (X509_getm_notAfter (cert), 30L * 24 * 3600);
    // Has to precede the subject key identifier, which is hashed from this key. The certificate
    // takes its own reference, so out.key still owns the key.
    X509_set_pubkey (cert, out.key.get());

    X509_NAME* name = X509_get_subject_name (cert);
    X509_NAME_add_entry_by_txt (name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*> ("Orvanta local service"), -1, -1, 0);
    X509_NAME_add_entry_by_txt (name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*> ("localhost"), -1, -1, 0);
    // Has to equal the authority's subject, or clients cannot build the chain.
    X509_set_issuer_name (cert, X509_get_subject_name (caCert.get()));

    addExtension (cert, caCert.get(), NID_basic_constraints, "critical,CA:FALSE");
    addExtension (cert, caCert.get(), NID_key_usage, "critical,digitalSignature,keyEncipherment");
    addExtension (cert, caCert.get(), NID_ext_key_usage, "serverAuth");
    // TLS clients check the host against this list, so serving under another name or address needs
    // an entry here.
    addExtension (cert, caCert.get(), NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1");
    addExtension (cert, caCert.get(), NID_subject_key_identifier, "hash");
    addExtension (cert, caCert.get(), NID_authority_key_identifier, "keyid:always");

    // The signature covers what was set above; changing a field afterwards would invalidate it.
    if (X509_sign (cert, caKey.get(), EVP_sha256()) == 0)
        throw std::runtime_error ("signing the server certificate failed: " + opensslError());
    return out;
}

} // namespace service
