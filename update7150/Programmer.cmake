# Staging, embedded data files and programmer runs.
include(${PROJECT_SOURCE_DIR}/cmake/EmbedFile.cmake)

set(rq7150_embedded_dir "${RQ7150_GENERATED_DIR}/embedded")
if(RQ7150_PROGRAMMER_FILE STREQUAL "")
  # The project's own stand-in, built first by this same project.
  rq7150_embed_file("${rq7150_embedded_dir}/ProgrammerFile.cpp" programmerFile
                    "$<TARGET_FILE:fxcore_standin>" DEPENDS fxcore_standin)
else()
  rq7150_embed_file("${rq7150_embedded_dir}/ProgrammerFile.cpp" programmerFile "${RQ7150_PROGRAMMER_FILE}")
endif()
rq7150_embed_file("${rq7150_embedded_dir}/HidLibraryFile.cpp" hidLibraryFile "${RQ7150_HID_LIBRARY_FILE}")

add_library(rq7150_programmer STATIC
  ${CMAKE_CURRENT_LIST_DIR}/AsyncStreamReader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EmbeddedFiles.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LineSplitter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Programmer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StagingDirectory.cpp
  "${rq7150_embedded_dir}/ProgrammerFile.cpp"
  "${rq7150_embedded_dir}/HidLibraryFile.cpp"
)
target_link_libraries(rq7150_programmer PUBLIC rq7150_common rq7150_platform PRIVATE OpenSSL::Crypto)
