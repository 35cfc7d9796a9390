# SPDX-License-Identifier: MIT
# A pkg-config file for the reader's header, dsp_init_tables_reader.pc, for
# builds that use no CMake (Make, Meson):
#   pkg-config --cflags dsp_init_tables_reader
# It holds no library and nothing of the build host's architecture, so it
# goes where such files go, <prefix>/share/pkgconfig, which the target's
# pkg-config searches in a cross build too.  Its flag names the reader's
# folder alone, <prefix>/include/dsp_init_tables, by a plain path (no
# "/../"), so that it reads as the folder it is:
#   - installed (cmake --install, the Debian package), the file is written
#     as it is installed, with the install's own prefix (/usr in the
#     package: DESTDIR, where cpack stages it, is not part of the prefix);
#     a tree moved since is found with pkg-config --define-prefix;
#   - in the archives cpack makes (the zip), which are unpacked anywhere,
#     and where DSP_INIT_TABLES_RELOCATABLE_PC is true in the environment of
#     the install, the prefix is relative to the file's own folder,
#     ${pcfiledir}/../.. (pkg-config on Windows replaces it with the
#     folder above share/pkgconfig in any case).
# Expects dsp_reader_include_dir, the reader's folder under the prefix.
set(dsp_pc_dir "${CMAKE_INSTALL_DATADIR}/pkgconfig")
cmake_path(RELATIVE_PATH CMAKE_INSTALL_PREFIX BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}/${dsp_pc_dir}"
  OUTPUT_VARIABLE dsp_pc_relative)
string(REGEX REPLACE "/$" "" dsp_pc_relative "${dsp_pc_relative}")
if(IS_ABSOLUTE "${dsp_reader_include_dir}")
  set(dsp_pc_includedir "${dsp_reader_include_dir}")
else()
  set(dsp_pc_includedir "\${prefix}/${dsp_reader_include_dir}")
endif()
# Written when the reader is installed, with the prefix of that install,
# straight into its place (nothing is written into the build folder, which
# may be another user's, as with sudo cmake --install).
install(CODE "set(dsp_pc_template [==[${CMAKE_CURRENT_LIST_DIR}/dsp_init_tables_reader.pc.in]==])
set(dsp_pc_dir [==[${dsp_pc_dir}]==])
set(dsp_pc_relative [==[${dsp_pc_relative}]==])
set(dsp_pc_includedir [==[${dsp_pc_includedir}]==])
set(dsp_pc_version [==[${PROJECT_VERSION}]==])")
install(CODE [==[
cmake_policy(PUSH)
cmake_policy(VERSION 3.25)
if("$ENV{DSP_INIT_TABLES_RELOCATABLE_PC}" OR NOT IS_ABSOLUTE "${CMAKE_INSTALL_PREFIX}")
  set(dsp_pc_prefix "\${pcfiledir}/${dsp_pc_relative}")
else()
  # pkg-config splits its flags at spaces: a space in the path is escaped.
  cmake_path(NORMAL_PATH CMAKE_INSTALL_PREFIX OUTPUT_VARIABLE dsp_pc_prefix)
  string(REGEX REPLACE "/$" "" dsp_pc_prefix "${dsp_pc_prefix}")
  string(REPLACE " " "\\ " dsp_pc_prefix "${dsp_pc_prefix}")
endif()
if(IS_ABSOLUTE "${dsp_pc_dir}")
  set(dsp_pc_file "${dsp_pc_dir}/dsp_init_tables_reader.pc")
else()
  set(dsp_pc_file "${CMAKE_INSTALL_PREFIX}/${dsp_pc_dir}/dsp_init_tables_reader.pc")
endif()
# As install(FILES) does: the message, the mode, the manifest's line; under
# DESTDIR without the drive of a Windows path (C:/x is DESTDIR/x).
set(dsp_pc_target "${dsp_pc_file}")
if(NOT "$ENV{DESTDIR}" STREQUAL "")
  string(REGEX REPLACE "^[A-Za-z]:" "" dsp_pc_target "${dsp_pc_target}")
endif()
set(dsp_pc_target "$ENV{DESTDIR}${dsp_pc_target}")
message(STATUS "Installing: ${dsp_pc_target}")
configure_file("${dsp_pc_template}" "${dsp_pc_target}" @ONLY)
file(CHMOD "${dsp_pc_target}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${dsp_pc_file}")
cmake_policy(POP)
]==])
