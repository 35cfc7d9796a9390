# SPDX-License-Identifier: MIT
# A pkg-config file for the reader's header, dsp_init_tables_reader.pc, for
# builds that use no CMake (Make, Meson):
#   pkg-config --cflags dsp_init_tables_reader
# It holds no library and nothing of the build host's architecture, so it
# goes where such files go, <prefix>/share/pkgconfig, which the target's
# pkg-config searches in a cross build too.  Its paths are relative to its
# own folder: the installed tree may be moved (or unpacked from the zip).
set(dsp_pc_dir "${CMAKE_INSTALL_DATADIR}/pkgconfig")
cmake_path(RELATIVE_PATH CMAKE_INSTALL_PREFIX BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}/${dsp_pc_dir}"
  OUTPUT_VARIABLE dsp_pc_prefix)
string(REGEX REPLACE "/$" "" dsp_pc_prefix "${dsp_pc_prefix}")
configure_file("${CMAKE_CURRENT_LIST_DIR}/dsp_init_tables_reader.pc.in"
  "${CMAKE_CURRENT_BINARY_DIR}/dsp_init_tables_reader.pc" @ONLY)
install(FILES "${CMAKE_CURRENT_BINARY_DIR}/dsp_init_tables_reader.pc" DESTINATION "${dsp_pc_dir}")
