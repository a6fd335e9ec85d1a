# The HTTP client of the update-service protocol.
add_library(rq7150_http STATIC
  ${CMAKE_CURRENT_LIST_DIR}/CurlTransfer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HttpClient.cpp
  # Shared with the updater, which reads the decrypted package as UTF-8 the same way.
  ${CMAKE_CURRENT_LIST_DIR}/Utf8Text.cpp
)
target_link_libraries(rq7150_http PUBLIC rq7150_common PRIVATE CURL::libcurl)
# Character sets: iconv where the C library has it; Windows decodes through its code pages.
if(WIN32)
  target_sources(rq7150_http PRIVATE ${PROJECT_SOURCE_DIR}/platform/windows/CharsetDecoder.cpp)
  target_link_libraries(rq7150_http PRIVATE rq7150_platform)
else()
  find_package(Iconv REQUIRED)
  target_sources(rq7150_http PRIVATE ${CMAKE_CURRENT_LIST_DIR}/CharsetDecoder.cpp)
  target_link_libraries(rq7150_http PRIVATE Iconv::Iconv)
endif()
