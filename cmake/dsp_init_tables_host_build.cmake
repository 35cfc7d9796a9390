# SPDX-License-Identifier: MIT
# The generator built for the build host inside the parent's build, as the
# target dsp_init_tables::dsp_init_tables.
#
# A cross-compiling parent's compiler makes programs for its target, which
# cannot run here; the host build uses the host's default compiler (the
# first of c++, g++, clang++ and cl on the PATH), or the one the cache
# variable DSP_INIT_TABLES_HOST_CXX_COMPILER names.  CC, CXX, CFLAGS,
# CXXFLAGS, CPPFLAGS and LDFLAGS in the environment are meant for the
# target: the host build never sees them.  It is one build for all the
# parent's configurations, so a multi-config parent runs one generator, and
# switching between them regenerates nothing.
#
# Where the compiler takes GCC's options (named c++, g++ or clang++, with a
# target's prefix or a version's suffix) on a POSIX host, and says it makes
# programs for other than 32-bit x86, one custom command, one call of the
# compiler: the program's sources as one translation unit (a file of this
# build that includes them), at -O2, linked.  Nothing is configured or probed, so a first build pays the
# floor of building the program, and no more; a touched source compiles
# that unit again, about the same time.
#
# Elsewhere (Windows hosts, Visual Studio and Xcode, which find their own
# compiler, other compilers, and compilers for 32-bit x86, whose doubles
# may need SSE2 options found by a probe), a CMake build of the program
# nested in the parent's, which knows them all: two custom commands, as compilers build
# their native table generators in cross builds.  One configures the nested
# build, once, with the program alone (DSP_INIT_TABLES_PROGRAM_ONLY) and
# no probe of the host beyond its compiler; the other builds it, Release.
#
# Either way the program's build runs only when a file of the generator's
# sources is newer than its last run, and a rebuild with nothing changed
# runs nothing.  The program is that command's byproduct: Ninja looks at
# its time again after it ran (restat), Make compares it with the tables'
# stamp, so the tables are generated again only when the program was
# relinked.  With a GNU make generator the nested build is a recursive
# $(MAKE), which shares the parent's job server; Ninja has none to share.
set(DSP_INIT_TABLES_HOST_CXX_COMPILER "" CACHE FILEPATH
  "The C++ compiler of the build host, for the generator (empty: the host's default)")
if(DSP_INIT_TABLES_HOST_CXX_COMPILER)
  set(dsp_host_cxx "${DSP_INIT_TABLES_HOST_CXX_COMPILER}")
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

set(dsp_host_dir "${CMAKE_CURRENT_BINARY_DIR}/host")
# The sources the program is built from, and the build files that say how
# (a new source file comes with a change to them).
file(GLOB_RECURSE dsp_host_sources
  "${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/src/*.h")
list(APPEND dsp_host_sources "${CMAKE_CURRENT_SOURCE_DIR}/CMakeLists.txt" "${CMAKE_CURRENT_LIST_FILE}")
set(dsp_host_stamp "${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/dsp_init_tables_host.stamp")
# What the command that builds the program depends on beyond the sources, a
# file written only when its content changes: Make does not compare
# commands, Ninja does.
set(dsp_host_options_file "${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/dsp_init_tables_host_options.txt")

# What the compiler makes programs for is asked of the compiler itself
# (-dumpmachine), not taken from the host's processor: that is the kernel's
# (uname -m), and a 32-bit x86 userland runs under a 64-bit kernel.  A
# compiler that gives no answer of the form <machine>-<system> takes the
# nested build, as does one for 32-bit x86 (i386 to i786).
set(dsp_host_one_call FALSE)
get_filename_component(dsp_host_cxx_name "${dsp_host_cxx}" NAME)
if(dsp_host_cxx_name MATCHES "^([A-Za-z0-9_.]+-)*(c|g|clang)\\+\\+(-[0-9.]+)?$"
   AND NOT CMAKE_HOST_WIN32 AND NOT CMAKE_GENERATOR MATCHES "Visual Studio|Xcode")
  execute_process(COMMAND "${dsp_host_cxx}" -dumpmachine RESULT_VARIABLE dsp_host_status
    OUTPUT_VARIABLE dsp_host_machine OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(dsp_host_status EQUAL 0 AND dsp_host_machine MATCHES "^[A-Za-z0-9_]+-[A-Za-z0-9_.-]+$"
     AND NOT dsp_host_machine MATCHES "^i[3-7]86-")
    set(dsp_host_one_call TRUE)
  endif()
endif()
if(dsp_host_one_call)
  set(dsp_host_program "${dsp_host_dir}/dsp_init_tables")
  # The program's sources, the entry last, as one file: the program is
  # compiled with GCC's options as the build here compiles it
  # (CMakeLists.txt), less its warnings, which serve the generator's
  # developers and not a user's build.
  set(dsp_host_unit_text "// The generator's sources as one translation unit, for the build host.\n")
  foreach(source IN LISTS dsp_program_sources ITEMS <platform>/entry.cpp)
    string(REPLACE "<platform>" posix source "${source}")
    string(APPEND dsp_host_unit_text "#include \"${source}\"\n")
  endforeach()
  set(dsp_host_unit "${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/dsp_init_tables_host.cpp")
  file(CONFIGURE OUTPUT "${dsp_host_unit}" CONTENT "${dsp_host_unit_text}" @ONLY)
  list(TRANSFORM dsp_posix_definitions PREPEND -D OUTPUT_VARIABLE dsp_host_definitions)
  set(dsp_host_compile "${dsp_host_cxx}" -std=c++20 -O2 -DNDEBUG
    ${dsp_gnu_exact_flags} ${dsp_gnu_program_flags} ${dsp_host_definitions}
    "-DDSP_INIT_TABLES_VERSION=\"${PROJECT_VERSION}\"" -I "${CMAKE_CURRENT_SOURCE_DIR}/src"
    "${dsp_host_unit}" -o "${dsp_host_program}")
  string(REPLACE ";" "\n" dsp_host_options_text "${dsp_host_compile}")
  file(CONFIGURE OUTPUT "${dsp_host_options_file}" CONTENT "${dsp_host_options_text}\n" @ONLY)
  file(MAKE_DIRECTORY "${dsp_host_dir}")
  set(dsp_host_build_command ${dsp_host_compile})
  set(dsp_host_build_depends "${dsp_host_options_file}" "${dsp_host_unit}")
else()
  # The nested CMake build.
  set(dsp_host_options -DCMAKE_BUILD_TYPE=Release -DDSP_INIT_TABLES_PROGRAM_ONLY=ON)
  if(DSP_INIT_TABLES_HOST_CXX_COMPILER)
    list(APPEND dsp_host_options -DCMAKE_CXX_COMPILER=${DSP_INIT_TABLES_HOST_CXX_COMPILER})
  endif()
  if(CMAKE_GENERATOR MATCHES "Ninja|Makefiles")
    list(APPEND dsp_host_options -DCMAKE_MAKE_PROGRAM=${CMAKE_MAKE_PROGRAM})
  endif()
  get_property(dsp_host_multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
  set(dsp_host_program "${dsp_host_dir}/")
  if(dsp_host_multi_config)
    string(APPEND dsp_host_program "Release/")
  endif()
  string(APPEND dsp_host_program "dsp_init_tables")
  if(CMAKE_HOST_WIN32)
    string(APPEND dsp_host_program ".exe")
  endif()

  # Configured once, at the first build (the stamp marks a configuration that
  # succeeded), and again when the options given to it change (a file holds
  # them, written only when they do); otherwise the nested build configures
  # itself again when its CMakeLists.txt changes, as any CMake build does.
  set(dsp_host_configured "${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/dsp_init_tables_host_configured.stamp")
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
  set(dsp_host_build_depends "${dsp_host_configured}")
endif()
add_custom_command(
  OUTPUT "${dsp_host_stamp}"
  BYPRODUCTS "${dsp_host_program}"
  COMMAND ${dsp_host_build_command}
  COMMAND ${CMAKE_COMMAND} -E touch "${dsp_host_stamp}"
  DEPENDS ${dsp_host_build_depends} ${dsp_host_sources}
  COMMENT "Building the DSP table generator for the build host"
  VERBATIM)
add_custom_target(dsp_init_tables_host DEPENDS "${dsp_host_stamp}")

add_executable(dsp_init_tables::dsp_init_tables IMPORTED GLOBAL)
set_target_properties(dsp_init_tables::dsp_init_tables PROPERTIES
  IMPORTED_LOCATION "${dsp_host_program}")
add_dependencies(dsp_init_tables::dsp_init_tables dsp_init_tables_host)
