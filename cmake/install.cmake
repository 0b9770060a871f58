# Installation, the CMake package, the pkg-config file and the Debian package.
#
# `cmake --install <build>` lays out, under CMAKE_INSTALL_PREFIX and the GNUInstallDirs names:
#
#     include/trelm.h, include/trelm.hpp
#     lib/libtrelm.so -> libtrelm.so.1 -> libtrelm.so.1.0.0     (libtrelmd.* from a Debug build)
#     lib/cmake/trelm/trelmConfig.cmake, trelmConfigVersion.cmake,
#                     trelmTargets.cmake, trelmTargets-<config>.cmake
#     lib/pkgconfig/trelm.pc                                     (trelmd.pc from a Debug build)
#     bin/trbench                                                (trbenchd from a Debug build)
#     share/man/man1/trbench.1
#
# A Release and a Debug build installed into the same prefix sit side by side: every file that
# differs between them carries the debug postfix, and the shared files (header, package config,
# man page) are identical. The exported targets file then holds one trelmTargets-<config>.cmake
# per configuration, so a consumer's Debug build links libtrelmd and its Release build libtrelm.
#
# Everything installed is relocatable: the package config finds itself through its own location,
# the pkg-config file through ${pcfiledir}, and trbench finds the library through $ORIGIN.
#
# `cpack -G DEB` (run in a build directory) packages the same tree as one Debian package, with
# its shared-library dependencies computed by dpkg-shlibdeps.

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(TRELM_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/trelm)

# --- the library and its header -----------------------------------------------------------------

install(TARGETS trelm EXPORT trelmTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/lib/include/trelm.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
# The C++20 interface: header-only over the same library, beside trelm.h (so the trelm::trelm
# target and trelm.pc carry it with no flag of their own).
install(FILES ${PROJECT_SOURCE_DIR}/lib/include/trelm.hpp DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

# --- the CMake package ----------------------------------------------------------------------------

install(EXPORT trelmTargets NAMESPACE trelm:: DESTINATION ${TRELM_CMAKE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/trelmConfig.cmake.in
  ${PROJECT_BINARY_DIR}/trelmConfig.cmake
  INSTALL_DESTINATION ${TRELM_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/trelmConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/trelmConfig.cmake ${PROJECT_BINARY_DIR}/trelmConfigVersion.cmake
  DESTINATION ${TRELM_CMAKE_DIR})

# --- the pkg-config file --------------------------------------------------------------------------
# One file per configuration, named after the library it links: trelm.pc links -ltrelm,
# trelmd.pc (Debug) links -ltrelmd. The prefix is computed from the file's own directory.

file(RELATIVE_PATH TRELM_PC_TO_PREFIX
  ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" TRELM_PC_TO_PREFIX "${TRELM_PC_TO_PREFIX}")
if(TRELM_PC_TO_PREFIX STREQUAL "")
  set(TRELM_PC_PREFIX "\${pcfiledir}")
else()
  set(TRELM_PC_PREFIX "\${pcfiledir}/${TRELM_PC_TO_PREFIX}")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/trelm.pc.in ${PROJECT_BINARY_DIR}/trelm.pc.configured @ONLY)
file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/pkgconfig/$<TARGET_FILE_BASE_NAME:trelm>.pc
  INPUT ${PROJECT_BINARY_DIR}/trelm.pc.configured)
install(FILES ${PROJECT_BINARY_DIR}/pkgconfig/$<TARGET_FILE_BASE_NAME:trelm>.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# --- trbench and its manual page ------------------------------------------------------------------

if(TARGET trbench)
  # The installed program finds the installed library next to it, wherever the prefix is moved.
  set_target_properties(trbench PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
  install(TARGETS trbench RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(FILES ${PROJECT_SOURCE_DIR}/docs/trbench.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# --- the Debian package ---------------------------------------------------------------------------

set(CPACK_PACKAGE_NAME trelm)
set(CPACK_PACKAGE_VENDOR "trelm developers")
set(CPACK_PACKAGE_CONTACT "trelm developers <trelm@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
  "trelm keeps caller-owned values in data structures of several indexes (FIFO, LIFO and sorted
lists; unbalanced and balanced binary search trees), driven by a manager callback. The package
holds the shared library, its C header, the CMake and pkg-config files, and the trbench
benchmark program with its manual page.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build/" "/build-[^/]*/")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
include(CPack)
