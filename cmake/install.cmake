# SPDX-License-Identifier: MIT
# Installation, the CMake package, the pkg-config file and the Debian package.
#
# `cmake --install <build>` lays out, under CMAKE_INSTALL_PREFIX and the GNUInstallDirs names:
#
#     include/trelm.h, include/trelm_nodes.h, include/trelm.hpp, include/trelm/*.hpp, include/trelm/detail/*.hpp
#     lib/libtrelm.so -> libtrelm.so.1 -> libtrelm.so.1.0.0     (libtrelmd.* from a Debug build)
#     lib/cmake/trelm/trelmConfig.cmake, trelmConfigVersion.cmake,
#                     trelmTargets.cmake, trelmTargets-<config>.cmake
#     lib/pkgconfig/trelm.pc                                     (trelmd.pc from a Debug build)
#     bin/trbench                                                (trbenchd from a Debug build)
#     share/man/man1/trbench.1
#     share/doc/trelm/html/index.html ...                     (when doxygen is found; TRELM_BUILD_DOCS)
#
# A Release and a Debug build installed into the same prefix sit side by side: every file that
# differs between them carries the debug postfix, and the shared files (header, package config,
# man page) are identical. The exported targets file then holds one trelmTargets-<config>.cmake
# per configuration, so a consumer's Debug build links libtrelmd and its Release build libtrelm.
#
# Everything installed is relocatable: the package config finds itself through its own location,
# the pkg-config file through ${pcfiledir}, and trbench finds the library through $ORIGIN.
#
# The Debian package is built from a build configured for the distribution's prefix:
#
#     cmake -S . -B build-deb -DCMAKE_INSTALL_PREFIX=/usr -DTRELM_BUILD_TESTS=OFF
#     cmake --build build-deb && (cd build-deb && cpack -G DEB)
#
# Installing into /usr turns on TRELM_DEB_LAYOUT, which lays the tree out as Debian expects: the
# library and its package files in the multiarch directory (lib/x86_64-linux-gnu, chosen by
# GNUInstallDirs for the /usr prefix), trbench without a run path (the library is on the system
# search path), the man page compressed with gzip -9n, and the copyright file, the compressed
# Debian changelog and the lintian overrides under share/. cpack -G DEB refuses a build without
# it. The package's shared-library dependencies are computed by dpkg-shlibdeps.

# --- one version everywhere it is written -------------------------------------------------------
# The header's TRELM_VERSION_* macros, the reference manual's PROJECT_NUMBER and the newest entry of
# the Debian changelog repeat the project's version; a configure that finds one of them different
# stops, so none of them can drift.

set(TRELM_DEB_RELEASE 1) # the Debian revision of the package: 1.0.0-1
block()
  string(REPLACE "." "\\." version_re ${PROJECT_VERSION})
  file(READ ${PROJECT_SOURCE_DIR}/lib/include/trelm.h header)
  foreach(part MAJOR MINOR PATCH)
    if(NOT header MATCHES "#define TRELM_VERSION_${part} ([0-9]+)"
       OR NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION_${part})
      message(FATAL_ERROR "trelm.h: TRELM_VERSION_${part} is not ${PROJECT_VERSION_${part}} "
                          "(project version ${PROJECT_VERSION})")
    endif()
  endforeach()
  if(NOT header MATCHES "#define TRELM_VERSION_STRING \"([^\"]*)\""
     OR NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
    message(FATAL_ERROR "trelm.h: TRELM_VERSION_STRING is not \"${PROJECT_VERSION}\"")
  endif()
  file(STRINGS ${PROJECT_SOURCE_DIR}/docs/Doxyfile number REGEX "^PROJECT_NUMBER *=")
  if(NOT number MATCHES "= *${version_re} *$")
    message(FATAL_ERROR "docs/Doxyfile: PROJECT_NUMBER is not ${PROJECT_VERSION}")
  endif()
  file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/changelog.Debian.in newest LIMIT_COUNT 1)
  if(NOT newest MATCHES "^${PROJECT_NAME} \\(${version_re}-${TRELM_DEB_RELEASE}\\) ")
    message(FATAL_ERROR "cmake/changelog.Debian.in: the newest entry is not "
                        "${PROJECT_VERSION}-${TRELM_DEB_RELEASE}; add one for this version")
  endif()
endblock()

# --- the Debian layout ----------------------------------------------------------------------------
if(CMAKE_INSTALL_PREFIX MATCHES "^/usr/?$")
  set(TRELM_DEB_LAYOUT_DEFAULT ON)
else()
  set(TRELM_DEB_LAYOUT_DEFAULT OFF)
endif()
option(TRELM_DEB_LAYOUT "Install as the Debian package lays out /usr (on by default for /usr)"
       ${TRELM_DEB_LAYOUT_DEFAULT})
if(TRELM_DEB_LAYOUT AND CMAKE_LIBRARY_ARCHITECTURE AND NOT DEFINED CACHE{CMAKE_INSTALL_LIBDIR})
  # The multiarch directory, which GNUInstallDirs chooses by itself only for the /usr prefix.
  set(CMAKE_INSTALL_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE} CACHE PATH
      "Object code libraries (LIBDIR)")
endif()

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(TRELM_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/trelm)

# --- the library and its header -----------------------------------------------------------------

install(TARGETS trelm EXPORT trelmTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/lib/include/trelm.h ${PROJECT_SOURCE_DIR}/lib/include/trelm_nodes.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
# The C++20 interface: header-only over the same library, beside trelm.h (so the trelm::trelm
# target and trelm.pc carry it with no flag of their own).
install(FILES ${PROJECT_SOURCE_DIR}/lib/include/trelm.hpp DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
# Its parts, which trelm.hpp includes: include/trelm/ and include/trelm/detail/.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/lib/include/trelm DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
        FILES_MATCHING PATTERN "*.hpp")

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

# The installed program finds the installed library next to it, wherever the prefix is moved; in
# the Debian layout the library is on the system's search path and a run path is not wanted.
if(NOT TRELM_DEB_LAYOUT)
  set_target_properties(trbench PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
endif()
install(TARGETS trbench RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(NOT TRELM_DEB_LAYOUT)
  install(FILES ${PROJECT_SOURCE_DIR}/docs/trbench.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

# --- the reference manual -------------------------------------------------------------------------
# The HTML pages doxygen makes of the public headers (docs/Doxyfile), installed as
# share/doc/trelm/html so that a user reads the member documentation without running doxygen. Built
# whenever doxygen is found, and always for the Debian package, which holds them.

find_package(Doxygen QUIET)
if(TRELM_DEB_LAYOUT OR DOXYGEN_FOUND)
  set(TRELM_BUILD_DOCS_DEFAULT ON)
else()
  set(TRELM_BUILD_DOCS_DEFAULT OFF)
endif()
option(TRELM_BUILD_DOCS "Build the reference manual's HTML pages with doxygen and install them"
       ${TRELM_BUILD_DOCS_DEFAULT})
if(TRELM_BUILD_DOCS)
  if(NOT DOXYGEN_FOUND)
    message(FATAL_ERROR "TRELM_BUILD_DOCS needs doxygen (apt-get install doxygen), or turn it off "
                        "with -DTRELM_BUILD_DOCS=OFF")
  endif()
  set(TRELM_DOC_DIR ${PROJECT_BINARY_DIR}/reference)
  # The project's settings, with the pages written into the build tree.
  file(WRITE ${TRELM_DOC_DIR}/Doxyfile
       "@INCLUDE = ${PROJECT_SOURCE_DIR}/docs/Doxyfile\nOUTPUT_DIRECTORY = ${TRELM_DOC_DIR}\n")
  file(GLOB_RECURSE TRELM_PUBLIC_HEADERS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/lib/include/*.h
       ${PROJECT_SOURCE_DIR}/lib/include/*.hpp)
  add_custom_command(OUTPUT ${TRELM_DOC_DIR}/html/index.html
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${TRELM_DOC_DIR}/html
    COMMAND Doxygen::doxygen ${TRELM_DOC_DIR}/Doxyfile
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    DEPENDS ${PROJECT_SOURCE_DIR}/docs/Doxyfile ${TRELM_PUBLIC_HEADERS}
    COMMENT "Writing the reference manual's HTML pages"
    VERBATIM)
  add_custom_target(trelm_reference ALL DEPENDS ${TRELM_DOC_DIR}/html/index.html)
  install(DIRECTORY ${TRELM_DOC_DIR}/html/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/html)
endif()

# --- the Debian package ---------------------------------------------------------------------------

set(CPACK_PACKAGE_NAME trelm)
set(CPACK_PACKAGE_VENDOR "trelm developers")
set(CPACK_PACKAGE_CONTACT "trelm developers <trelm@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
# The description's lines are shown as they stand: at most 80 columns each.
set(CPACK_PACKAGE_DESCRIPTION
  "trelm keeps caller-owned values in data structures of several indexes (FIFO,
LIFO and sorted lists; unbalanced and balanced binary search trees), driven by
a manager callback. The package holds the shared library, its C header, the
CMake and pkg-config files, and the trbench benchmark program with its manual
page.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build/" "/build-[^/]*/")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${TRELM_DEB_RELEASE})
set(CPACK_DEBIAN_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
if(TRELM_DEB_LAYOUT)
  # Files of the Debian layout, compressed reproducibly (gzip -9n: no name, no time stamp) when
  # their sources change.
  set(TRELM_DEB_DIR ${PROJECT_BINARY_DIR}/debian)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.Debian.in ${TRELM_DEB_DIR}/changelog.Debian
                 @ONLY)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/copyright.in ${TRELM_DEB_DIR}/copyright @ONLY)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/lintian-overrides.in ${TRELM_DEB_DIR}/trelm @ONLY)
  # ldconfig runs once, by trigger, after the library is installed or removed.
  configure_file(${CMAKE_CURRENT_LIST_DIR}/triggers.in ${TRELM_DEB_DIR}/control/triggers @ONLY)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${TRELM_DEB_DIR}/control/triggers)
  set(TRELM_DEB_GZ ${TRELM_DEB_DIR}/man/trbench.1.gz ${TRELM_DEB_DIR}/doc/changelog.Debian.gz)
  add_custom_command(OUTPUT ${TRELM_DEB_GZ}
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/docs/trbench.1
            ${TRELM_DEB_DIR}/man/trbench.1
    COMMAND ${CMAKE_COMMAND} -E copy ${TRELM_DEB_DIR}/changelog.Debian
            ${TRELM_DEB_DIR}/doc/changelog.Debian
    COMMAND gzip -9nf ${TRELM_DEB_DIR}/man/trbench.1 ${TRELM_DEB_DIR}/doc/changelog.Debian
    DEPENDS ${PROJECT_SOURCE_DIR}/docs/trbench.1 ${TRELM_DEB_DIR}/changelog.Debian
    COMMENT "Compressing the manual page and the Debian changelog"
    VERBATIM)
  add_custom_target(trelm_deb_files ALL DEPENDS ${TRELM_DEB_GZ})
  install(FILES ${TRELM_DEB_DIR}/man/trbench.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${TRELM_DEB_DIR}/copyright ${TRELM_DEB_DIR}/doc/changelog.Debian.gz
          DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(FILES ${TRELM_DEB_DIR}/trelm DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides)
endif()

# cpack reads this file when it runs: it refuses to package a build without the Debian layout.
configure_file(${CMAKE_CURRENT_LIST_DIR}/cpack_options.cmake.in
               ${PROJECT_BINARY_DIR}/trelm_cpack_options.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/trelm_cpack_options.cmake)
include(CPack)
