#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>

namespace rq7150::test {

// A fresh key and a self-signed certificate for one host name (and for no address), made in
// memory for a TLS test server.
class SelfSignedCertificate {
public:
    explicit SelfSignedCertificate(const std::string& hostName);

    X509* certificate() const noexcept { return certificate_.get(); }
    EVP_PKEY* key() const noexcept { return key_.get(); }
    // The certificate as PEM text, for a client that is to trust it.
    std::string pem() const;

private:
    struct KeyFree {
        void operator()(EVP_PKEY* key) const noexcept { EVP_PKEY_free(key); }
    };
    struct CertificateFree {
        void operator()(X509* certificate) const noexcept { X509_free(certificate); }
    };
    std::unique_ptr<EVP_PKEY, KeyFree> key_;
    std::unique_ptr<X509, CertificateFree> certificate_;
};

}  // namespace rq7150::test
