# Staging, embedded data files and programmer runs.
add_library(rq7150_programmer INTERFACE)
target_link_libraries(rq7150_programmer INTERFACE rq7150_common rq7150_platform)
