# The library's own sources are compiled into the fuzzer, so that they carry its coverage
# instrumentation; linking the prebuilt library would leave the fuzzer blind inside it.
rq7150_add_fuzzer(fuzz_safemap_json ${CMAKE_CURRENT_LIST_DIR}/FuzzSafeMapJson.cpp rq7150_common Boost::json)
target_sources(fuzz_safemap_json PRIVATE $<TARGET_PROPERTY:rq7150_safemap,SOURCES>)
