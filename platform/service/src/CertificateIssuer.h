#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>

namespace service
{

// Issues the service's TLS certificate for 127.0.0.1 and localhost from the
// machine's local certificate authority (made by the setup hook and trusted
// by the system store). The certificate and its key exist only in memory.
class CertificateIssuer
{
public:
    struct Issued
    {
        std::unique_ptr<X509, void (*) (X509*)> certificate { nullptr, X509_free };
        std::unique_ptr<EVP_PKEY, void (*) (EVP_PKEY*)> key { nullptr, EVP_PKEY_free };
    };

    // The folder holding "ca.crt" and "ca.key".
    static std::string defaultAuthorityFolder();

    // Throws std::runtime_error with a readable reason when the authority is
    // missing, unreadable or expired.
    static Issued issueFromAuthority (const std::string& authorityFolder);

    // Loads a certificate and key pair given on the command line.
    static Issued loadPair (const std::string& certificatePath, const std::string& keyPath);
};

} // namespace service
