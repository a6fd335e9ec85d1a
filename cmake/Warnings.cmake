# Compiler flags shared by every target of the project: high warnings, optional sanitizers.
add_library(rq7150_flags INTERFACE)
if(MSVC)
  target_compile_options(rq7150_flags INTERFACE /W4 $<$<BOOL:${RQ7150_WERROR}>:/WX>)
else()
  target_compile_options(rq7150_flags INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Wcast-align
    -Woverloaded-virtual -Wnull-dereference -Wimplicit-fallthrough
    $<$<BOOL:${RQ7150_WERROR}>:-Werror>)
endif()

if(RQ7150_SANITIZE)
  set(sanitize_flags -fsanitize=${RQ7150_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  target_compile_options(rq7150_flags INTERFACE ${sanitize_flags})
  target_link_options(rq7150_flags INTERFACE ${sanitize_flags})
endif()

if(RQ7150_FUZZ)
  # Coverage instrumentation in every library, so that a fuzzer sees inside what it calls.
  target_compile_options(rq7150_flags INTERFACE -fsanitize=fuzzer-no-link,address,undefined)
  target_link_options(rq7150_flags INTERFACE -fsanitize=address,undefined)
endif()
