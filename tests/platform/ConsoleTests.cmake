add_executable(console_tests ${CMAKE_CURRENT_LIST_DIR}/CodePage437Test.cpp ${CMAKE_CURRENT_LIST_DIR}/ConsoleTest.cpp)
target_link_libraries(console_tests PRIVATE rq7150_platform GTest::gtest_main)
gtest_discover_tests(console_tests PROPERTIES LABELS threads)
