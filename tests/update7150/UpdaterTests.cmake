add_executable(updater_tests
  ${CMAKE_CURRENT_LIST_DIR}/ProcessArgsTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StatusLineTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UtilTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Utf8TextTest.cpp
)
target_link_libraries(updater_tests PRIVATE rq7150_updater Boost::json GTest::gtest_main)
gtest_discover_tests(updater_tests)
