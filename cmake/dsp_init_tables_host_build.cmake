# SPDX-License-Identifier: MIT
# The generator built for the build host, in a build of its own nested in
# the parent's, as the target dsp_init_tables::dsp_init_tables.
#
# A cross-compiling parent's compiler makes programs for its target, which
# cannot run here; the nested build uses the host's default compiler (as any
# CMake project configured without a toolchain file), or the one the cache
# variable DSP_INIT_TABLES_HOST_CXX_COMPILER names.  CC, CXX, CFLAGS,
# CXXFLAGS, CPPFLAGS and LDFLAGS in the environment are meant for the
# target: the nested build never sees them.  It is always a Release build,
# so a multi-config parent runs one generator for all its configurations,
# and switching between them regenerates nothing.
include(ExternalProject)

set(DSP_INIT_TABLES_HOST_CXX_COMPILER "" CACHE FILEPATH
  "The C++ compiler of the build host, for the generator (empty: the host's default)")
set(dsp_host_options -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF)
if(DSP_INIT_TABLES_HOST_CXX_COMPILER)
  list(APPEND dsp_host_options -DCMAKE_CXX_COMPILER=${DSP_INIT_TABLES_HOST_CXX_COMPILER})
endif()
if(CMAKE_GENERATOR MATCHES "Ninja|Makefiles")
  list(APPEND dsp_host_options -DCMAKE_MAKE_PROGRAM=${CMAKE_MAKE_PROGRAM})
endif()

set(dsp_host_dir "${CMAKE_CURRENT_BINARY_DIR}/host")
get_property(dsp_host_multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
set(dsp_host_program "${dsp_host_dir}/")
if(dsp_host_multi_config)
  string(APPEND dsp_host_program "Release/")
endif()
string(APPEND dsp_host_program "dsp_init_tables")
if(CMAKE_HOST_WIN32)
  string(APPEND dsp_host_program ".exe")
endif()

ExternalProject_Add(dsp_init_tables_host
  SOURCE_DIR "${CMAKE_CURRENT_SOURCE_DIR}"
  BINARY_DIR "${dsp_host_dir}"
  CONFIGURE_COMMAND ${CMAKE_COMMAND} -E env --unset=CC --unset=CXX --unset=CFLAGS --unset=CXXFLAGS
    --unset=CPPFLAGS --unset=LDFLAGS
    ${CMAKE_COMMAND} -G ${CMAKE_GENERATOR} ${dsp_host_options} <SOURCE_DIR>
  BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --config Release --target dsp_init_tables
  BUILD_ALWAYS ON # the nested build tool decides what is out of date
  BUILD_BYPRODUCTS "${dsp_host_program}"
  INSTALL_COMMAND ""
  EXCLUDE_FROM_ALL ON)

add_executable(dsp_init_tables::dsp_init_tables IMPORTED GLOBAL)
set_target_properties(dsp_init_tables::dsp_init_tables PROPERTIES
  IMPORTED_LOCATION "${dsp_host_program}")
add_dependencies(dsp_init_tables::dsp_init_tables dsp_init_tables_host)
