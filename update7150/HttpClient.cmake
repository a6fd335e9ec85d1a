# The HTTP client of the update-service protocol.
add_library(rq7150_http INTERFACE)
target_link_libraries(rq7150_http INTERFACE rq7150_common)
