# Flags for every target of the project.

# Colour arithmetic must give the same bits on every architecture and on the
# vector and scalar paths: no contraction of a * b + c into a fused
# multiply-add (GCC contracts by default on AArch64), and no fast-math.
add_compile_options(-ffp-contract=off -fno-fast-math)

add_compile_options(-Wall -Wextra -Wshadow -Wconversion -Wno-sign-conversion -Wformat=2)
if(VELMORA_WERROR)
  add_compile_options(-Werror)
endif()

if(VELMORA_SANITIZE)
  add_compile_options(-fsanitize=${VELMORA_SANITIZE} -fno-omit-frame-pointer
                      -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${VELMORA_SANITIZE})
  # The vptr check needs type information, which the library's classes do
  # not have by design.
  if(VELMORA_SANITIZE MATCHES "undefined")
    add_compile_options(-fno-sanitize=vptr)
  endif()
endif()

# The library and the run-time modules cross a binary interface: no RTTI,
# and nothing exported that is not marked so. `objects` is the object
# library the shared `target` is made from.
function(velmora_abi_target target objects)
  target_compile_options(${objects} PRIVATE -fno-rtti)
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND (VELMORA_SANITIZE OR VELMORA_BUILD_FUZZERS))
    # clang links the sanitizer and coverage runtimes into executables only;
    # a shared object instrumented for them takes their symbols from the
    # executable that loads it, so undefined symbols are expected here.
    target_link_options(${target} PRIVATE -Wl,--as-needed)
  else()
    target_link_options(${target} PRIVATE -Wl,--no-undefined -Wl,-z,defs -Wl,--as-needed)
  endif()
endfunction()

# DT_RUNPATH, not DT_RPATH: a library's own run path then governs the
# modules it dlopen()s, whatever the executable's says.
add_link_options(-Wl,--enable-new-dtags)
