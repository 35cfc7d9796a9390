# SPDX-License-Identifier: MIT
# dsp_init_tables_add(<target> [OUTPUT_DIR <dir>] [HEADER] [NO_DUMPS] [PUBLIC]
#                     [OUTPUTS <variable>])
#
# Generates the eight table files into <dir> (default: a folder named
# <target>_dsp_tables in the current binary directory; a relative <dir> is
# taken from the current binary directory), with HEADER also the
# declarations header dsp_init_tables.h, with NO_DUMPS without the four
# dumps; reruns the generator only when it changes, makes <target> depend on
# the files and puts <dir> on its include path, so that its sources can
# #include "dsp_init_tpb0.inc".  The generator leaves a file that is already
# current untouched, and the build tools see that: a rebuilt generator that
# writes the same bytes makes nothing recompile.  With PUBLIC
# (and always for an INTERFACE library) the folder is on the include path of
# the target's users too, for a library that owns the tables.  OUTPUTS names
# a variable that receives the full paths of the generated files.
function(dsp_init_tables_add target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "HEADER;NO_DUMPS;PUBLIC" "OUTPUT_DIR;OUTPUTS" "")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "dsp_init_tables_add: unexpected arguments: ${arg_UNPARSED_ARGUMENTS}")
  endif()
  set(dir "${arg_OUTPUT_DIR}")
  if(NOT dir)
    set(dir "${CMAKE_CURRENT_BINARY_DIR}/${target}_dsp_tables")
  endif()
  cmake_path(ABSOLUTE_PATH dir BASE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")

  # The generator: this project's own target, a host build of it, a
  # program the user named, or the installed package's.  Each has one file
  # for all configurations, so the tables are the same for all of them.
  set(generator dsp_init_tables::dsp_init_tables)

  set(outputs "")
  set(options "")
  foreach(name IN ITEMS tpb tpbp tpmb tpmbp)
    list(APPEND outputs "${dir}/dsp_init_${name}0.inc")
    if(NOT arg_NO_DUMPS)
      list(APPEND outputs "${dir}/${name}0.dmp")
    endif()
  endforeach()
  if(arg_NO_DUMPS)
    list(APPEND options --no-dumps)
  endif()
  if(arg_HEADER)
    list(APPEND outputs "${dir}/dsp_init_tables.h")
    list(APPEND options --header)
  endif()

  # The stamp records the run; the files are its byproducts, whose time
  # stamps change only with their bytes.  Make and Ninja then rerun the
  # generator only when it changes, and recompile only what includes a file
  # that changed (Ninja re-reads a byproduct's time: restat).
  set(stamp "${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/${target}_dsp_tables.stamp")
  file(MAKE_DIRECTORY "${dir}")
  add_custom_command(
    OUTPUT "${stamp}"
    BYPRODUCTS ${outputs}
    COMMAND ${generator} --output-dir "${dir}" ${options}
    COMMAND ${CMAKE_COMMAND} -E touch "${stamp}"
    DEPENDS ${generator} $<TARGET_FILE:${generator}>
    COMMENT "Generating the DSP tables in ${dir}"
    VERBATIM)
  add_custom_target(${target}_dsp_tables DEPENDS "${stamp}")
  add_dependencies(${target} ${target}_dsp_tables)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    set(scope INTERFACE)
  elseif(arg_PUBLIC)
    set(scope PUBLIC)
  else()
    set(scope PRIVATE)
  endif()
  target_include_directories(${target} ${scope} "${dir}")
  if(arg_OUTPUTS)
    set(${arg_OUTPUTS} "${outputs}" PARENT_SCOPE)
  endif()
endfunction()
