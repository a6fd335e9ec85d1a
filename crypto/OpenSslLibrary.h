#pragma once

namespace rq7150 {

// The process-wide set-up of OpenSSL, made once before anything else uses it.
class OpenSslLibrary {
public:
    // On Windows, OpenSSL is told never to read a configuration file, OPENSSL_CONF's included:
    // such a file can make it load a module into the process, and on Windows the places it
    // looks (the environment, a directory compiled in on the build machine) may be writable by
    // other users. The first initialisation settles this for the whole process, so this call
    // comes before any other use of OpenSSL, libcurl's included. Elsewhere the system's own
    // configuration applies, loaded as OpenSSL does by default: root owns it, and it carries the
    // distribution's security level. IllegalStateFailure when OpenSSL cannot be initialised.
    static void initialise();
};

}  // namespace rq7150
