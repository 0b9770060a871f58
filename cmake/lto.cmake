# SPDX-License-Identifier: MIT
# Link-time optimisation of the library (TRELM_LTO): the hot paths cross source files (an entry,
# the list or tree code, the callback executors), and LTO lets the compiler inline them into one
# another as it does within a file. Taken only where it is known to work and to keep the build's
# other uses of the same objects intact: GCC, whose -ffat-lto-objects makes every object carry
# machine code beside its LTO bytecode, so that the static archive the tests link (without LTO)
# works as before; not with the sanitizers (their builds are for finding faults, not for speed),
# and only when CMake's own check finds the toolchain able to do it. Sets TRELM_LTO_ENABLED.
set(TRELM_LTO_ENABLED OFF)
if(TRELM_LTO AND NOT TRELM_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  include(CheckIPOSupported)
  check_ipo_supported(RESULT trelm_ipo_ok OUTPUT trelm_ipo_log LANGUAGES CXX)
  check_cxx_compiler_flag(-ffat-lto-objects TRELM_HAVE_FAT_LTO_OBJECTS)
  if(trelm_ipo_ok AND TRELM_HAVE_FAT_LTO_OBJECTS)
    set(TRELM_LTO_ENABLED ON)
  endif()
endif()
message(STATUS "trelm: link-time optimisation ${TRELM_LTO_ENABLED}")
