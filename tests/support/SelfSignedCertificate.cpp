#include "support/SelfSignedCertificate.h"

#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509v3.h>

#include <stdexcept>

namespace rq7150::test {

SelfSignedCertificate::SelfSignedCertificate(const std::string& hostName)
    : key_(EVP_RSA_gen(2048)), certificate_(X509_new()) {
    if (!key_ || !certificate_) throw std::runtime_error("could not make a test key");
    X509* cert = certificate_.get();
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key_.get());
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(hostName.c_str()), -1,
                               -1, 0);
    X509_set_issuer_name(cert, name);
    const std::string altName = "DNS:" + hostName;
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, nullptr, NID_subject_alt_name, altName.c_str());
    if (!extension) throw std::runtime_error("could not make the certificate's names");
    X509_add_ext(cert, extension, -1);
    X509_EXTENSION_free(extension);
    if (X509_sign(cert, key_.get(), EVP_sha256()) == 0) throw std::runtime_error("could not sign the certificate");
}

std::string SelfSignedCertificate::pem() const {
    const std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
    if (!bio || PEM_write_bio_X509(bio.get(), certificate_.get()) != 1)
        throw std::runtime_error("could not write the certificate");
    char* data = nullptr;
    // BIO_get_mem_data, without the macro's C cast.
    const long length = BIO_ctrl(bio.get(), BIO_CTRL_INFO, 0, static_cast<void*>(&data));
    return std::string(data, static_cast<std::size_t>(length));
}

}  // namespace rq7150::test
