# Fuzz target of the crypto packet library: the packet text reader and the Base64 decoder.
rq7150_add_fuzzer(fuzz_packet_text ${CMAKE_CURRENT_LIST_DIR}/FuzzPacketText.cpp rq7150_crypto)
