# Staging, embedded data files, stream readers and programmer runs.
add_executable(rq7150_programmer_tests
  ${CMAKE_CURRENT_LIST_DIR}/ProgrammerTestMain.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AsyncStreamReaderTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LineSplitterTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ProgrammerTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StagingDirectoryTest.cpp
)
target_link_libraries(rq7150_programmer_tests PRIVATE rq7150_programmer GTest::gtest)
if(RQ7150_PROGRAMMER_FILE STREQUAL "")
  set(rq7150_expected_programmer "$<TARGET_FILE:fxcore_standin>")
else()
  set(rq7150_expected_programmer "${RQ7150_PROGRAMMER_FILE}")
endif()
target_compile_definitions(rq7150_programmer_tests PRIVATE
  RQ7150_TEST_CHILD="$<TARGET_FILE:rq7150_test_child>"
  RQ7150_EMBEDDED_PROGRAMMER="${rq7150_expected_programmer}"
  RQ7150_EMBEDDED_HID_LIBRARY="${RQ7150_HID_LIBRARY_FILE}")
add_dependencies(rq7150_programmer_tests rq7150_test_child fxcore_standin)
gtest_discover_tests(rq7150_programmer_tests PROPERTIES TIMEOUT 60 LABELS threads)
