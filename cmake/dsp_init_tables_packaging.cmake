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
# A build tool that cross builds run on the build host: it satisfies a
# dependency of a package of any architecture (Multi-Arch: foreign).
# CPack 3.25 has no variable for the field; the control file is written a
# field a line, the Priority field's value followed by the lines given.
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional\nMulti-Arch: foreign")

# The packaged program is built as Debian builds its packages' programs
# (dpkg-buildflags, with bindnow): stack protector, fortified C library
# calls where the compiler optimises, read-only relocations bound at start,
# and, installed, stripped of symbols and of the compilers' .comment notes.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  # On the objects of both programs and their entry: the build tree's is
  # the same code, and so is what the tests and benchmarks link.
  foreach(target dsp_init_tables_objects dsp_init_tables_entry)
    target_compile_options(${target} PRIVATE -fstack-protector-strong
      "$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
  endforeach()
  target_link_options(dsp_init_tables_installed PRIVATE -Wl,-z,relro -Wl,-z,now)
  if(CMAKE_OBJCOPY)
    add_custom_command(TARGET dsp_init_tables_installed POST_BUILD
      COMMAND ${CMAKE_OBJCOPY} --remove-section=.comment --remove-section=.note
        $<TARGET_FILE:dsp_init_tables_installed>
      VERBATIM)
  endif()
endif()

# Modes set, not left to the umask of whoever makes the package.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/dsp_init_tables_package_modes.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/dsp_init_tables_package_modes.cmake)

include(${CMAKE_CURRENT_LIST_DIR}/dsp_init_tables_release_docs.cmake)
# cpack reads this file before each package it makes, then installs into
# its staging folder in the same process: an archive (the zip), unpacked
# anywhere, gets a pkg-config file whose prefix is relative to its own
# folder; a .deb or .rpm, installed where it says (/usr), an absolute one.
file(WRITE "${CMAKE_CURRENT_BINARY_DIR}/cpack_project_config.cmake"
  "if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})\n"
  "  set(ENV{SOURCE_DATE_EPOCH} ${dsp_source_date_epoch})\n"
  "endif()\n"
  "if(CPACK_GENERATOR MATCHES \"^(DEB|RPM)$\")\n"
  "  unset(ENV{DSP_INIT_TABLES_RELOCATABLE_PC})\n"
  "else()\n"
  "  set(ENV{DSP_INIT_TABLES_RELOCATABLE_PC} 1)\n"
  "endif()\n")
set(CPACK_PROJECT_CONFIG_FILE "${CMAKE_CURRENT_BINARY_DIR}/cpack_project_config.cmake")

# The zip unpacks into one folder, dsp_init_tables-<version>-<system>, a
# prefix that find_package searches through CMAKE_PREFIX_PATH.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)

include(CPack)
