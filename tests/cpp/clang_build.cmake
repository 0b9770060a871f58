# SPDX-License-Identifier: MIT
# Builds the C++ interface's suite with clang++ under the warnings-as-errors flags and runs it
# (MODE run), or only compiles it (MODE syntax).
set(flags -std=c++20 -Wall -Wextra -Wpedantic -Werror -I${INCLUDE})
if(MODE STREQUAL "syntax")
  execute_process(COMMAND ${CXX} ${flags} -fsyntax-only ${SOURCE} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "clang++ does not compile ${SOURCE}")
  endif()
  return()
endif()
execute_process(COMMAND ${CXX} ${flags} -O1 ${SOURCE} -o ${OUT} ${LIBDIR}/${LIBNAME}
                        -Wl,-rpath,${LIBDIR} -lgtest_main -lgtest -pthread
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "clang++ does not build ${SOURCE}")
endif()
execute_process(COMMAND ${OUT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the clang++ build of the suite failed")
endif()
