# Fuzz target of the crypto packet library: the packet text reader and the Base64 decoder.
# The library itself is instrumented too, so that the fuzzer sees coverage inside it.
target_compile_options(rq7150_crypto PRIVATE -fsanitize=fuzzer-no-link)
rq7150_add_fuzzer(fuzz_packet_text ${CMAKE_CURRENT_LIST_DIR}/FuzzPacketText.cpp rq7150_crypto)
