# Fuzz target of the settings map's JSON reader and writer.
rq7150_add_fuzzer(fuzz_safemap_json ${CMAKE_CURRENT_LIST_DIR}/FuzzSafeMapJson.cpp rq7150_safemap)
