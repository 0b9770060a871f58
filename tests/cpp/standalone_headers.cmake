# SPDX-License-Identifier: MIT
# Compiles every header of the C++ interface on its own (a translation unit holding nothing but
# its #include) with the compiler CXX under the warnings-as-errors flags: each part must bring
# what it uses.
file(GLOB_RECURSE headers RELATIVE ${INCLUDE} ${INCLUDE}/trelm/*.hpp)
list(PREPEND headers trelm.hpp)
set(flags -std=c++20 -Wall -Wextra -Wpedantic -Werror -I${INCLUDE})
foreach(header ${headers})
  string(MAKE_C_IDENTIFIER ${header} name)
  set(unit ${OUT}/${name}.cpp)
  file(WRITE ${unit} "#include \"${header}\"\n")
  execute_process(COMMAND ${CXX} ${flags} -fsyntax-only ${unit} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${header} does not compile on its own with ${CXX}")
  endif()
endforeach()
list(LENGTH headers count)
message(STATUS "${count} headers compile on their own with ${CXX}")
