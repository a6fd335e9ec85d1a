#pragma once

#include <openssl/types.h>

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/Bytes.h"

namespace rq7150 {

// The root certificates that TLS servers are verified against, parsed once into a certificate
// store that every request then shares.
class TrustRoots {
public:
    // The system's roots: the ROOT store where the system keeps one (Windows), else libcurl's
    // CA bundle. Loaded by the first call that succeeds and shared from then on: parsing them
    // takes tens of milliseconds, and a run sets up a client for every request. An IOFailure
    // when they cannot be read or hold no usable certificate.
    static std::shared_ptr<const TrustRoots> system();

    // The certificates of a PEM file, and only those; an IOFailure as for system().
    static TrustRoots fromPemFile(const std::filesystem::path& file);

    // The certificates, each its DER encoding; one that does not parse is left out.
    static TrustRoots fromDerCertificates(const std::vector<Bytes>& certificates, const std::string& source);

    X509_STORE* store() const noexcept { return store_.get(); }
    std::size_t certificateCount() const noexcept { return certificateCount_; }

private:
    struct StoreFree {
        void operator()(X509_STORE* store) const noexcept;
    };

    TrustRoots();

    static TrustRoots loadSystem();

    void add(X509* certificate);
    // An IOFailure for the source when nothing usable was added.
    void requireCertificates(const std::string& source) const;

    std::unique_ptr<X509_STORE, StoreFree> store_;
    std::size_t certificateCount_ = 0;
};

}  // namespace rq7150
