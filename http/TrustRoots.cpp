#include "http/TrustRoots.h"

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <fstream>
#include <mutex>
#include <sstream>
#include <string>

#include "common/IOFailure.h"
#include "platform/SystemRootCertificates.h"

namespace rq7150 {
namespace {

struct BioFree {
    void operator()(BIO* bio) const noexcept { BIO_free(bio); }
};
struct CertificateFree {
    void operator()(X509* certificate) const noexcept { X509_free(certificate); }
};

// OpenSSL's reason for the last failure, taking the whole error queue with it so that no stale
// entry shows up in a later, unrelated message.
std::string takeOpenSslError() {
    const unsigned long error = ERR_peek_last_error();
    const char* reason = error != 0 ? ERR_reason_error_string(error) : nullptr;
    std::string text = reason ? reason : "no further detail";
    ERR_clear_error();
    return text;
}

}  // namespace

void TrustRoots::StoreFree::operator()(X509_STORE* store) const noexcept { X509_STORE_free(store); }

TrustRoots::TrustRoots() : store_(X509_STORE_new()) {
    if (!store_) throw IOFailure("Cannot make a certificate store: " + takeOpenSslError());
}

void TrustRoots::add(X509* certificate) {
    if (X509_STORE_add_cert(store_.get(), certificate) == 1) {
        ++certificateCount_;
    } else {
        ERR_clear_error();
    }
}

void TrustRoots::requireCertificates(const std::string& source) const {
    if (certificateCount_ == 0) throw IOFailure("No usable root certificate in " + source);
}

std::shared_ptr<const TrustRoots> TrustRoots::system() {
    static std::mutex lock;
    // Never destroyed: the store must not be freed after OpenSSL has cleaned up at exit.
    static auto* const loaded = new std::shared_ptr<const TrustRoots>();
    const std::lock_guard<std::mutex> hold(lock);
    if (!*loaded) *loaded = std::make_shared<const TrustRoots>(loadSystem());
    return *loaded;
}

TrustRoots TrustRoots::loadSystem() {
    if (std::optional<std::vector<Bytes>> stored = platform::SystemRootCertificates::load()) {
        return fromDerCertificates(*stored, "the system's ROOT certificate store");
    }
    const curl_version_info_data* version = curl_version_info(CURLVERSION_NOW);
    if (!version || !version->cainfo) throw IOFailure("libcurl names no CA bundle");
    return fromPemFile(version->cainfo);
}

TrustRoots TrustRoots::fromPemFile(const std::filesystem::path& file) {
    std::string source = "'";  // built piece by piece: GCC 12 warns falsely about "'" + text + "'"
    source += file.string();
    source += '\'';
    std::ifstream stream(file, std::ios::binary);
    if (!stream) throw IOFailure("Cannot read the root certificates " + source);
    std::ostringstream read;
    read << stream.rdbuf();
    if (stream.bad()) throw IOFailure("Cannot read the root certificates " + source);
    const std::string text = std::move(read).str();

    TrustRoots roots;
    const std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
    if (!bio) throw IOFailure("Cannot read the root certificates " + source + ": " + takeOpenSslError());
    ERR_clear_error();
    // Each read takes the next CERTIFICATE block, passing over blocks of other kinds; the end
    // of the text shows as "no start line".
    while (const std::unique_ptr<X509, CertificateFree> certificate{
        PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)}) {
        roots.add(certificate.get());
    }
    const unsigned long last = ERR_peek_last_error();
    if (last != 0 && ERR_GET_REASON(last) != PEM_R_NO_START_LINE) {
        throw IOFailure("Malformed root certificates in " + source + ": " + takeOpenSslError());
    }
    ERR_clear_error();
    roots.requireCertificates(source);
    return roots;
}

TrustRoots TrustRoots::fromDerCertificates(const std::vector<Bytes>& certificates, const std::string& source) {
    TrustRoots roots;
    for (const Bytes& der : certificates) {
        const unsigned char* next = der.data();
        const std::unique_ptr<X509, CertificateFree> certificate(
            d2i_X509(nullptr, &next, static_cast<long>(der.size())));
        if (certificate) {
            roots.add(certificate.get());
        } else {
            ERR_clear_error();
        }
    }
    roots.requireCertificates(source);
    return roots;
}

}  // namespace rq7150
