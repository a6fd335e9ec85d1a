#include "crypto/OpenSslLibrary.h"

#include <openssl/crypto.h>

#include "common/IllegalStateFailure.h"
#include "crypto/OpenSslErrors.h"

namespace rq7150 {

void OpenSslLibrary::initialise() {
#if defined(_WIN32)
    if (OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr) != 1) {
        throw IllegalStateFailure(OpenSslErrors::drain("OpenSSL could not be initialised"));
    }
#endif
}

}  // namespace rq7150
