# SPDX-License-Identifier: MIT
# The documents a release carries beside the program, made at configure time
# into <build>/release-docs and installed:
#   share/man/man1/dsp_init_tables.1(.gz)   the manual page
#   share/doc/dsp-init-tables/changelog.gz   the Debian changelog, from CHANGELOG.md
#   share/doc/dsp-init-tables/copyright      the Debian copyright file (DEP-5), from LICENSE
#   share/doc/dsp-init-tables/LICENSE        (Windows: the zip's copy of the licence)
# Compressed with gzip -9n where gzip is found (Debian's rule for manual
# pages and changelogs), so that two builds of a commit are byte-identical.
# The date of the changelog entry is the commit's (SOURCE_DATE_EPOCH).

set(dsp_docs "${CMAKE_CURRENT_BINARY_DIR}/release-docs")
file(MAKE_DIRECTORY "${dsp_docs}")
find_program(DSP_INIT_TABLES_GZIP gzip)
mark_as_advanced(DSP_INIT_TABLES_GZIP)

# The commit's time, for the changelog and the packages.
set(dsp_source_date_epoch "$ENV{SOURCE_DATE_EPOCH}")
if(NOT dsp_source_date_epoch AND EXISTS "${PROJECT_SOURCE_DIR}/.git")
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${PROJECT_SOURCE_DIR}" log -1 --format=%ct
      OUTPUT_VARIABLE dsp_source_date_epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
endif()
if(NOT dsp_source_date_epoch)
  file(TIMESTAMP "${PROJECT_SOURCE_DIR}/CHANGELOG.md" dsp_source_date_epoch "%s" UTC)
endif()

# Installs file (from the docs folder) into destination, gzip'd where gzip is.
function(dsp_install_compressed file destination)
  if(DSP_INIT_TABLES_GZIP)
    execute_process(COMMAND "${DSP_INIT_TABLES_GZIP}" -9 -n -c "${dsp_docs}/${file}"
      OUTPUT_FILE "${dsp_docs}/${file}.gz" COMMAND_ERROR_IS_FATAL ANY)
    install(FILES "${dsp_docs}/${file}.gz" DESTINATION "${destination}")
  else()
    install(FILES "${dsp_docs}/${file}" DESTINATION "${destination}")
  endif()
endfunction()

configure_file("${PROJECT_SOURCE_DIR}/docs/dsp_init_tables.1" "${dsp_docs}/dsp_init_tables.1" COPYONLY)
dsp_install_compressed(dsp_init_tables.1 "${CMAKE_INSTALL_MANDIR}/man1")

if(WIN32)
  install(FILES "${PROJECT_SOURCE_DIR}/LICENSE" DESTINATION "${CMAKE_INSTALL_DOCDIR}")
  return()
endif()

# The Debian changelog: the entries of this version in CHANGELOG.md (read
# again when it changes, as the licence below is).
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  "${PROJECT_SOURCE_DIR}/CHANGELOG.md" "${PROJECT_SOURCE_DIR}/LICENSE")
file(STRINGS "${PROJECT_SOURCE_DIR}/CHANGELOG.md" dsp_lines ENCODING UTF-8)
set(dsp_entries "")
set(dsp_in_version OFF)
foreach(line IN LISTS dsp_lines)
  if(line MATCHES "^## ")
    if(line MATCHES "^## \\[${PROJECT_VERSION}\\]")
      set(dsp_in_version ON)
    else()
      set(dsp_in_version OFF)
    endif()
  elseif(dsp_in_version AND line MATCHES "^- (.*)")
    string(APPEND dsp_entries "  * ${CMAKE_MATCH_1}\n")
  elseif(dsp_in_version AND line MATCHES "^  (.*)")
    string(APPEND dsp_entries "    ${CMAKE_MATCH_1}\n")
  endif()
endforeach()
if(NOT dsp_entries)
  message(FATAL_ERROR "CHANGELOG.md has no entries for ${PROJECT_VERSION}")
endif()
set(dsp_saved_epoch "$ENV{SOURCE_DATE_EPOCH}")
set(ENV{SOURCE_DATE_EPOCH} "${dsp_source_date_epoch}")
string(TIMESTAMP dsp_changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(ENV{SOURCE_DATE_EPOCH} "${dsp_saved_epoch}")
file(WRITE "${dsp_docs}/changelog"
  "dsp-init-tables (${PROJECT_VERSION}) unstable; urgency=medium\n\n"
  "${dsp_entries}\n"
  " -- ${CPACK_DEBIAN_PACKAGE_MAINTAINER}  ${dsp_changelog_date}\n")
dsp_install_compressed(changelog "${CMAKE_INSTALL_DOCDIR}")

# The copyright file, machine-readable, with the licence's text after its
# first three lines (its name, a blank line, the copyright line).
file(READ "${PROJECT_SOURCE_DIR}/LICENSE" dsp_licence)
string(REGEX REPLACE "^[^\n]*\n\n[^\n]*\n\n" "" dsp_licence "${dsp_licence}")
string(REGEX REPLACE "\n+$" "" dsp_licence "${dsp_licence}")
string(REPLACE "\n\n" "\n.\n" dsp_licence "${dsp_licence}")
string(REPLACE "\n" "\n " dsp_licence "${dsp_licence}")
file(WRITE "${dsp_docs}/copyright"
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: dsp_init_tables\n"
  "\n"
  "Files: *\n"
  "Copyright: 2026 The dsp_init_tables authors\n"
  "License: MIT\n"
  " ${dsp_licence}\n")
install(FILES "${dsp_docs}/copyright" DESTINATION "${CMAKE_INSTALL_DOCDIR}")
