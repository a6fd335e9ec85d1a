#include "platform/SystemRootCertificates.h"

#include <windows.h>
#include <wincrypt.h>

#include <memory>
#include <string_view>
#include <vector>

#include "common/IOFailure.h"
#include "platform/windows/WindowsText.h"

namespace rq7150::platform {
namespace {

struct StoreClose {
    void operator()(void* store) const noexcept { CertCloseStore(static_cast<HCERTSTORE>(store), 0); }
};

// True when the certificate's usages, as its extension and the store's properties restrict
// them, include server authentication.
bool mayAuthenticateServers(PCCERT_CONTEXT certificate) {
    DWORD size = 0;
    if (!CertGetEnhancedKeyUsage(certificate, 0, nullptr, &size)) {
        // No usage restriction at all reads as "good for every use".
        return GetLastError() == static_cast<DWORD>(CRYPT_E_NOT_FOUND);
    }
    std::vector<unsigned char> buffer(size);
    auto* usage = reinterpret_cast<CERT_ENHKEY_USAGE*>(buffer.data());
    if (!CertGetEnhancedKeyUsage(certificate, 0, usage, &size)) return false;
    if (usage->cUsageIdentifier == 0) return GetLastError() == static_cast<DWORD>(CRYPT_E_NOT_FOUND);
    for (DWORD index = 0; index < usage->cUsageIdentifier; ++index) {
        if (std::string_view(usage->rgpszUsageIdentifier[index]) == szOID_PKIX_KP_SERVER_AUTH) return true;
    }
    return false;
}

}  // namespace

std::optional<std::vector<Bytes>> SystemRootCertificates::load() {
    // The system store "ROOT" as the current user sees it: the machine's roots and the user's own.
    const std::unique_ptr<void, StoreClose> store(CertOpenSystemStoreW(0, L"ROOT"));
    if (!store) throw IOFailure("Cannot open the ROOT certificate store: " + WindowsText::errorText(GetLastError()));
    std::vector<Bytes> certificates;
    PCCERT_CONTEXT certificate = nullptr;
    // Each call releases the context before and hands out the next; the last call gives none.
    while ((certificate = CertEnumCertificatesInStore(static_cast<HCERTSTORE>(store.get()), certificate)) != nullptr) {
        if ((certificate->dwCertEncodingType & X509_ASN_ENCODING) == 0) continue;
        // An expired root anchors no chain that verifies.
        if (CertVerifyTimeValidity(nullptr, certificate->pCertInfo) != 0) continue;
        if (!mayAuthenticateServers(certificate)) continue;
        certificates.emplace_back(certificate->pbCertEncoded, certificate->pbCertEncoded + certificate->cbCertEncoded);
    }
    return certificates;
}

}  // namespace rq7150::platform
