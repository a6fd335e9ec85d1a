# Build settings: the values that a release build takes from outside. The defaults are for
# development only: the service address lies under the reserved .invalid domain, and the public
# key's private half is the development key kept in tools/service/.
file(READ "${CMAKE_CURRENT_LIST_DIR}/../tools/service/dev.pub.b64" rq7150_dev_public_key)
string(STRIP "${rq7150_dev_public_key}" rq7150_dev_public_key)

set(RQ7150_SERVICE_URL "https://updates.rq7150.invalid/" CACHE STRING
    "Built-in HTTPS base address of the update service (starts with https://, ends with /)")
set(RQ7150_SERVICE_PUBLIC_KEY "${rq7150_dev_public_key}" CACHE STRING
    "Update service public key: Base64 of a DER SubjectPublicKeyInfo of an RSA-2048 key (392 characters)")
set(RQ7150_REQUEST_MARKER "RQ7150-development-request-marker-for-tests-047" CACHE STRING
    "Request marker shared with the update service (exactly 47 characters)")
set(RQ7150_PROGRAMMER_FILE "" CACHE FILEPATH
    "File embedded as data/FXCoreCmdAsm.exe (empty: the project's own stand-in programmer)")
set(RQ7150_HID_LIBRARY_FILE "${CMAKE_CURRENT_LIST_DIR}/../update7150/data/HidSharp.dll" CACHE FILEPATH
    "File embedded as data/HidSharp.dll")

if(NOT RQ7150_SERVICE_URL MATCHES "^https://.+/$")
  message(FATAL_ERROR "RQ7150_SERVICE_URL must start with https:// and end with /: '${RQ7150_SERVICE_URL}'")
endif()
if(RQ7150_SERVICE_URL MATCHES "[\"\\\\]")
  message(FATAL_ERROR "RQ7150_SERVICE_URL must not contain quotes or backslashes")
endif()
string(LENGTH "${RQ7150_SERVICE_PUBLIC_KEY}" rq7150_key_length)
if(NOT rq7150_key_length EQUAL 392 OR NOT RQ7150_SERVICE_PUBLIC_KEY MATCHES "^[A-Za-z0-9+/]+=*$")
  message(FATAL_ERROR "RQ7150_SERVICE_PUBLIC_KEY must be the 392-character Base64 text of an RSA-2048 "
                      "SubjectPublicKeyInfo (got ${rq7150_key_length} characters)")
endif()
string(LENGTH "${RQ7150_REQUEST_MARKER}" rq7150_marker_length)
if(NOT rq7150_marker_length EQUAL 47)
  message(FATAL_ERROR "RQ7150_REQUEST_MARKER must be exactly 47 characters (got ${rq7150_marker_length})")
endif()
if(RQ7150_REQUEST_MARKER MATCHES "[\"\\\\]")
  message(FATAL_ERROR "RQ7150_REQUEST_MARKER must not contain quotes or backslashes")
endif()
if(NOT RQ7150_PROGRAMMER_FILE STREQUAL "" AND NOT EXISTS "${RQ7150_PROGRAMMER_FILE}")
  message(FATAL_ERROR "RQ7150_PROGRAMMER_FILE does not exist: '${RQ7150_PROGRAMMER_FILE}'")
endif()
if(NOT EXISTS "${RQ7150_HID_LIBRARY_FILE}")
  message(FATAL_ERROR "RQ7150_HID_LIBRARY_FILE does not exist: '${RQ7150_HID_LIBRARY_FILE}'")
endif()

set(RQ7150_GENERATED_DIR "${CMAKE_BINARY_DIR}/generated")
configure_file("${CMAKE_CURRENT_LIST_DIR}/../common/BuildSettings.h.in"
               "${RQ7150_GENERATED_DIR}/BuildSettings.h" @ONLY)
