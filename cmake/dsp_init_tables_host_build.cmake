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
# and switching between them regenerates nothing; it configures and builds
# the program alone (DSP_INIT_TABLES_PROGRAM_ONLY), with no probe of the
# host beyond its compiler, since nothing else serves a user's build.
#
# Two custom commands, as compilers build their native table generators in
# cross builds: one configures the nested build, once; the other builds the
# program, and runs only when a file of the generator's sources is newer
# than its last run.  A rebuild with nothing changed runs neither.  The
# program is that command's byproduct: Ninja looks at its time again after
# the nested build (restat), Make compares it with the tables' stamp, so
# the tables are generated again only when the program was relinked.  With
# a GNU make generator the nested build is a recursive $(MAKE), which
# shares the parent's job server; Ninja has none to share.
set(DSP_INIT_TABLES_HOST_CXX_COMPILER "" CACHE FILEPATH
  "The C++ compiler of the build host, for the generator (empty: the host's default)")
set(dsp_host_options -DCMAKE_BUILD_TYPE=Release -DDSP_INIT_TABLES_PROGRAM_ONLY=ON)
if(DSP_INIT_TABLES_HOST_CXX_COMPILER)
  list(APPEND dsp_host_options -DCMAKE_CXX_COMPILER=${DSP_INIT_TABLES_HOST_CXX_COMPILER})
elseif(NOT CMAKE_GENERATOR MATCHES "Visual Studio|Xcode")
  # The names CMake looks for on the PATH (Visual Studio and Xcode find
  # their own).  Without a compiler there is no generator: tables committed
  # with dsp_init_tables_add(... COMMITTED) are used unchecked, and
  # generating them is refused when the project is configured, not when it
  # is built.
  find_program(dsp_host_cxx NAMES c++ g++ clang++ cl NO_CMAKE_FIND_ROOT_PATH NO_CACHE)
  if(NOT dsp_host_cxx)
    set_property(GLOBAL PROPERTY DSP_INIT_TABLES_NO_GENERATOR
      "no C++ compiler for the build host; DSP_INIT_TABLES_HOST_CXX_COMPILER names one")
    return()
  endif()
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

# The sources the program is built from, and the build file that says how
# (a new source file comes with a change to it).
file(GLOB_RECURSE dsp_host_sources
  "${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/src/*.h")
list(APPEND dsp_host_sources "${CMAKE_CURRENT_SOURCE_DIR}/CMakeLists.txt")

# Configured once, at the first build (the stamp marks a configuration that
# succeeded), and again when the options given to it change (a file holds
# them, written only when they do); otherwise the nested build configures
# itself again when its CMakeLists.txt changes, as any CMake build does.
set(dsp_host_configured "${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/dsp_init_tables_host_configured.stamp")
set(dsp_host_options_file "${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/dsp_init_tables_host_options.txt")
string(REPLACE ";" "\n" dsp_host_options_text "${CMAKE_GENERATOR};${dsp_host_options}")
file(CONFIGURE OUTPUT "${dsp_host_options_file}" CONTENT "${dsp_host_options_text}\n" @ONLY)
add_custom_command(
  OUTPUT "${dsp_host_configured}"
  COMMAND ${CMAKE_COMMAND} -E env --unset=CC --unset=CXX --unset=CFLAGS --unset=CXXFLAGS
    --unset=CPPFLAGS --unset=LDFLAGS
    ${CMAKE_COMMAND} -G ${CMAKE_GENERATOR} ${dsp_host_options}
      -S "${CMAKE_CURRENT_SOURCE_DIR}" -B "${dsp_host_dir}"
  COMMAND ${CMAKE_COMMAND} -E touch "${dsp_host_configured}"
  DEPENDS "${dsp_host_options_file}"
  COMMENT "Configuring the DSP table generator for the build host"
  VERBATIM)

if(CMAKE_GENERATOR MATCHES "^(Unix|MinGW|MSYS) Makefiles$")
  # The nested build is also one for GNU make: a recursive make, which the
  # parent make recognises by $(MAKE) and hands its job server.
  set(dsp_host_build_command
    ${CMAKE_COMMAND} -E env --unset=CC --unset=CXX --unset=CFLAGS --unset=CXXFLAGS
      --unset=CPPFLAGS --unset=LDFLAGS
      "$(MAKE)" -C "${dsp_host_dir}" dsp_init_tables)
else()
  set(dsp_host_build_command
    ${CMAKE_COMMAND} -E env --unset=CC --unset=CXX --unset=CFLAGS --unset=CXXFLAGS
      --unset=CPPFLAGS --unset=LDFLAGS
      ${CMAKE_COMMAND} --build "${dsp_host_dir}" --config Release --target dsp_init_tables)
endif()
set(dsp_host_stamp "${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/dsp_init_tables_host.stamp")
add_custom_command(
  OUTPUT "${dsp_host_stamp}"
  BYPRODUCTS "${dsp_host_program}"
  COMMAND ${dsp_host_build_command}
  COMMAND ${CMAKE_COMMAND} -E touch "${dsp_host_stamp}"
  DEPENDS "${dsp_host_configured}" ${dsp_host_sources}
  COMMENT "Building the DSP table generator for the build host"
  VERBATIM)
add_custom_target(dsp_init_tables_host DEPENDS "${dsp_host_stamp}")

add_executable(dsp_init_tables::dsp_init_tables IMPORTED GLOBAL)
set_target_properties(dsp_init_tables::dsp_init_tables PROPERTIES
  IMPORTED_LOCATION "${dsp_host_program}")
add_dependencies(dsp_init_tables::dsp_init_tables dsp_init_tables_host)
