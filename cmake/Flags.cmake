# Arithmetic must be bit-exact IEEE double in the order the code writes it:
# no contraction into fused multiply-add, never fast-math.
add_compile_options(-ffp-contract=off -fno-fast-math)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion)
endif()
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_SYSTEM_PROCESSOR MATCHES "x86|i686|i386")
  # 32-bit x87 would keep excess precision; SSE2 doubles are exact IEEE.
  add_compile_options(-msse2 -mfpmath=sse)
endif()
if(FIF_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
if(FIF_FORCE_SCALAR)
  add_compile_definitions(FIF_FORCE_SCALAR=1)
endif()
if(FIF_FUZZ)
  # Coverage feedback for libFuzzer in every library; the targets link libFuzzer itself.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
