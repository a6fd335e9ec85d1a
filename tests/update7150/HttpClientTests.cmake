# Tests of the HTTP client and of the local update service, against servers on the loopback
# interface.
find_package(ZLIB REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(CPP_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)

add_executable(http_tests
  ${CMAKE_CURRENT_LIST_DIR}/HttpClientTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LocalHttpServer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RawSocketServer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SelfSignedCertificate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UpdateServiceTest.cpp
)
target_include_directories(http_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_compile_definitions(http_tests PRIVATE
  RQ7150_TEST_SERVICE_KEY_FILE="${PROJECT_SOURCE_DIR}/tools/service/dev-service-key.pkcs8.b64"
  RQ7150_TEST_SERVICE_PUBLIC_KEY_FILE="${PROJECT_SOURCE_DIR}/tools/service/dev.pub.b64")
target_link_libraries(http_tests PRIVATE
  rq7150_http rq7150_service rq7150_crypto PkgConfig::CPP_HTTPLIB OpenSSL::SSL OpenSSL::Crypto ZLIB::ZLIB
  Threads::Threads GTest::gtest_main)
gtest_discover_tests(http_tests PROPERTIES TIMEOUT 30)

# The service's own command line, as a tester meets it.
add_test(NAME service_help COMMAND rq7150-service --help)
set_tests_properties(service_help PROPERTIES PASS_REGULAR_EXPRESSION "listening 127.0.0.1:PORT" TIMEOUT 10)
