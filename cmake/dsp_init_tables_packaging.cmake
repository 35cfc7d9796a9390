# SPDX-License-Identifier: MIT
# Release packages, made with cpack in a build folder of this project:
#   cpack -G DEB   a Debian package (Linux build)
#   cpack -G ZIP   a zip of the installed tree (mingw-w64 Windows build)
# Both hold what `cmake --install` installs: the program, the reader's
# header, the CMake package for find_package(dsp_init_tables), the manual
# page and the documentation (with the Debian changelog and copyright file,
# or the licence in the zip).  Two packages of one commit are byte-identical:
# their time stamps are the commit's (SOURCE_DATE_EPOCH).
set(CPACK_PACKAGE_NAME dsp_init_tables)
set(CPACK_PACKAGE_VENDOR "dsp_init_tables maintainers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "Generator of the power-of-two lookup tables of a DSP program")
set(CPACK_PACKAGE_DESCRIPTION
  "dsp_init_tables computes two power-of-two table sets (mantissa and exponent
tables) and writes them as four C include files for a DSP program and four
raw little-endian dumps.  The package also holds a CMake package, so that a
firmware build can run the generator through find_package(dsp_init_tables).")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_STRIP_FILES ON)

# Debian: package names hold no underscore; the C and C++ runtime libraries
# the program links are found by dpkg-shlibdeps.  Installed under /usr.
set(CPACK_DEBIAN_PACKAGE_NAME dsp-init-tables)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "dsp_init_tables maintainers <maintainers@dsp-init-tables.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Modes set, not left to the umask of whoever makes the package.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/dsp_init_tables_package_modes.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/dsp_init_tables_package_modes.cmake)

include(${CMAKE_CURRENT_LIST_DIR}/dsp_init_tables_release_docs.cmake)
file(WRITE "${CMAKE_CURRENT_BINARY_DIR}/cpack_project_config.cmake"
  "if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})\n"
  "  set(ENV{SOURCE_DATE_EPOCH} ${dsp_source_date_epoch})\n"
  "endif()\n")
set(CPACK_PROJECT_CONFIG_FILE "${CMAKE_CURRENT_BINARY_DIR}/cpack_project_config.cmake")

# The zip unpacks into one folder, dsp_init_tables-<version>-<system>, a
# prefix that find_package searches through CMAKE_PREFIX_PATH.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)

include(CPack)
