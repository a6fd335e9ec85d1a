# Embeds a file into the executable as a byte array in a generated C++ source.
#
# Included: defines rq7150_embed_file(<output> <symbol> <input> [DEPENDS <target>]), which adds
# the command that writes <output> whenever <input> (or the DEPENDS target) changes.
# Run with cmake -P and EMBED_INPUT, EMBED_OUTPUT, EMBED_SYMBOL: writes the source.

if(CMAKE_SCRIPT_MODE_FILE AND DEFINED EMBED_OUTPUT)
  file(READ "${EMBED_INPUT}" content HEX)
  string(LENGTH "${content}" hex_length)
  math(EXPR byte_count "${hex_length} / 2")
  if(byte_count EQUAL 0)
    set(bytes "0")  # an array needs one element; the size below stays 0
  else()
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${content}")
    # 32 bytes per line keeps the source readable by editors and diff tools.
    string(REGEX REPLACE "((0x..,){32})" "\\1\n  " bytes "${bytes}")
  endif()
  file(WRITE "${EMBED_OUTPUT}.tmp"
    "// Generated from ${EMBED_INPUT}; do not edit.\n"
    "#include <cstddef>\n#include <cstdint>\n\n"
    "namespace rq7150::embedded {\n"
    "extern const std::uint8_t ${EMBED_SYMBOL}[];\n"
    "extern const std::size_t ${EMBED_SYMBOL}Size;\n"
    "const std::uint8_t ${EMBED_SYMBOL}[] = {\n  ${bytes}\n};\n"
    "const std::size_t ${EMBED_SYMBOL}Size = ${byte_count};\n"
    "}  // namespace rq7150::embedded\n")
  file(RENAME "${EMBED_OUTPUT}.tmp" "${EMBED_OUTPUT}")
  return()
endif()

set(RQ7150_EMBED_SCRIPT "${CMAKE_CURRENT_LIST_FILE}")

function(rq7150_embed_file output symbol input)
  cmake_parse_arguments(PARSE_ARGV 3 embed "" "" "DEPENDS")
  add_custom_command(
    OUTPUT "${output}"
    COMMAND "${CMAKE_COMMAND}" "-DEMBED_INPUT=${input}" "-DEMBED_OUTPUT=${output}" "-DEMBED_SYMBOL=${symbol}"
            -P "${RQ7150_EMBED_SCRIPT}"
    DEPENDS "${input}" "${RQ7150_EMBED_SCRIPT}" ${embed_DEPENDS}
    COMMENT "Embedding ${symbol}"
    VERBATIM)
endfunction()
