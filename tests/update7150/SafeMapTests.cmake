add_executable(safemap_tests
  ${CMAKE_CURRENT_LIST_DIR}/SafeMapTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SafeMapReadJsonTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SafeMapWriteJsonTest.cpp
)
target_link_libraries(safemap_tests PRIVATE rq7150_safemap GTest::gtest_main)
gtest_discover_tests(safemap_tests)
