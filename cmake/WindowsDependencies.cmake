# The libraries of the Windows build, all linked statically from the prefix that
# scripts/build-windows-deps.sh makes (RQ7150_WINDOWS_DEPS, set by the toolchain file).
if(NOT EXISTS "${RQ7150_WINDOWS_DEPS}/lib/libcurl.a")
  message(FATAL_ERROR "No Windows libraries in '${RQ7150_WINDOWS_DEPS}': run scripts/build-windows-deps.sh")
endif()

# Windows 10 API; no min/max macros to collide with std::min and std::max.
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 NOMINMAX WIN32_LEAN_AND_MEAN)

# The executable names no directory of the build machine: file names from __FILE__ (ours, and
# those that OpenSSL's allocation and error macros and Boost's source locations expand in our
# sources) read relative to the source tree, the build tree or the libraries' prefix. The last
# matching map applies, so the deeper directories come later.
get_filename_component(rq7150_windows_deps_real "${RQ7150_WINDOWS_DEPS}" REALPATH)
add_compile_options(
  "-ffile-prefix-map=${PROJECT_SOURCE_DIR}/="
  "-ffile-prefix-map=${PROJECT_BINARY_DIR}/="
  "-ffile-prefix-map=${RQ7150_WINDOWS_DEPS}/="
  "-ffile-prefix-map=${rq7150_windows_deps_real}/=")

set(OPENSSL_USE_STATIC_LIBS TRUE)
set(OPENSSL_ROOT_DIR "${RQ7150_WINDOWS_DEPS}")
find_package(OpenSSL 3 REQUIRED)
# A prefix built before OpenSSL was cut off from configuration files and loadable modules must
# not be linked: its OpenSSL would read a file from a directory of the build machine.
file(READ "${OPENSSL_INCLUDE_DIR}/openssl/configuration.h" rq7150_openssl_configuration)
foreach(feature AUTOLOAD_CONFIG DSO ENGINE)
  if(NOT rq7150_openssl_configuration MATCHES "define OPENSSL_NO_${feature}\n")
    message(FATAL_ERROR "The OpenSSL in '${RQ7150_WINDOWS_DEPS}' was built without OPENSSL_NO_${feature}: "
                        "run scripts/build-windows-deps.sh")
  endif()
endforeach()
set(ZLIB_USE_STATIC_LIBS TRUE)
find_package(ZLIB REQUIRED)
find_package(CURL REQUIRED)
# The static libcurl brings no package file that would name what it needs itself.
set_property(TARGET CURL::libcurl APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS CURL_STATICLIB)
set_property(TARGET CURL::libcurl APPEND PROPERTY INTERFACE_LINK_LIBRARIES
             OpenSSL::SSL OpenSSL::Crypto ZLIB::ZLIB ws2_32 crypt32 bcrypt advapi32 user32)

# Boost.JSON header-only, from Debian's Boost headers: its whole implementation is compiled
# once, into this library, so that no compiled Boost is needed for Windows.
find_path(RQ7150_BOOST_INCLUDE_DIR boost/json/src.hpp REQUIRED)
add_library(rq7150_boost_json STATIC "${CMAKE_CURRENT_LIST_DIR}/windows/BoostJson.cpp")
target_include_directories(rq7150_boost_json SYSTEM PUBLIC "${RQ7150_BOOST_INCLUDE_DIR}")
target_compile_definitions(rq7150_boost_json PUBLIC BOOST_ALL_NO_LIB BOOST_JSON_NO_LIB BOOST_CONTAINER_NO_LIB)
add_library(Boost::json ALIAS rq7150_boost_json)

# Test discovery runs each test executable under Wine when the tests start rather than after
# every link: one Wine start per test run instead of one per build step.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
