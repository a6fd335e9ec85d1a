# Child processes, pipes and the temporary-directory seam.
add_executable(rq7150_test_child ${CMAKE_CURRENT_LIST_DIR}/TestChild.cpp)
target_link_libraries(rq7150_test_child PRIVATE rq7150_flags)

add_executable(rq7150_process_tests
  ${CMAKE_CURRENT_LIST_DIR}/ProcessTestMain.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ProcessTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TempDirectoryTest.cpp
)
target_link_libraries(rq7150_process_tests PRIVATE rq7150_platform GTest::gtest)
target_compile_definitions(rq7150_process_tests PRIVATE RQ7150_TEST_CHILD="$<TARGET_FILE:rq7150_test_child>")
add_dependencies(rq7150_process_tests rq7150_test_child)
gtest_discover_tests(rq7150_process_tests PROPERTIES TIMEOUT 60 LABELS threads)
