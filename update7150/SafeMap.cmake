# SafeMap and its JSON reader and writer.
add_library(rq7150_safemap INTERFACE)
target_link_libraries(rq7150_safemap INTERFACE rq7150_common)
