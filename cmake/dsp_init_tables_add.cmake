# SPDX-License-Identifier: MIT
# dsp_init_tables_add(<target> [OUTPUT_DIR <dir>] [COMMITTED [READER]] [HEADER] [NO_DUMPS]
#                     [LAYOUT INT|COMPACT] [PUBLIC] [LOCAL_LOCK] [OUTPUTS <variable>])
#
# Generates the eight table files into <dir> (default: a folder named
# <target>_dsp_tables in the current binary directory; a relative <dir> is
# taken from the current binary directory), with HEADER also the
# declarations header dsp_init_tables.h, with NO_DUMPS without the four
# dumps; with LAYOUT COMPACT the include files of the compact layout
# (dsp_compact_*0.inc, --layout=compact; either case) in place of the four
# others; reruns the generator only when its bytes change (not its time
# stamp: an installed program keeps the package's time) or one of its files
# is missing, makes <target> depend on the files and puts <dir> on its
# include path, so that its sources can #include "dsp_init_tpb0.inc".  In
# the default <dir>, which the build owns, a switch of LAYOUT removes the
# other layout's include files and clean removes the folder; a generated
# <dir> in the source tree draws a warning.  The generator
# leaves a file that is already current untouched, and the build tools see
# that: a rebuilt generator that writes the same bytes makes nothing
# recompile.  With PUBLIC (and always for an INTERFACE library) the folder
# is on the include path of the target's users too, for a library that owns
# the tables.  OUTPUTS names a variable that receives the full paths of the
# files.  LOCAL_LOCK runs the generator with --local-lock, for a <dir> on a
# FUSE folder (sshfs, virtiofs) that no other build reaches another way.
# The generator runs with --sync (also to update committed tables): its
# files are on the disk before the build records the run, so that a power
# cut never leaves a record of a run whose files did not last.  The cache
# variable DSP_INIT_TABLES_SYNC set OFF leaves it out, for every call (a
# build folder on tmpfs, a throwaway build); a power cut may then leave
# damaged files that the build takes for current.
#
# With COMMITTED the files are the project's own, kept in version control in
# <dir> (required; a relative one is taken from the current source
# directory): the build never writes them.  It checks them against the
# generator (--check) before <target> is built, again whenever the generator
# or one of the files changes, and fails naming each file that differs or is
# missing and the command that updates them, the target
# <target>_dsp_tables_update, the only step that writes into <dir> (it makes
# <dir> first when there is none yet).  With READER the update also keeps a
# copy of the reader's header, dsp_init_tables_reader.h, in <dir>, which the
# check compares too: a checkout then builds with nothing installed.  Where
# no generator can be had (no C++ compiler for the build host in a cross
# build) or the cache variable DSP_INIT_TABLES_CHECK_COMMITTED is OFF, the
# files are used as they are, and configure says so in one line; the update
# target is there whenever a generator is.
#
# A target takes a further call into a folder of its own whose include
# files have names of their own: the other LAYOUT, with HEADER and READER
# in at most one of the calls (so two calls at most).  A call into a folder
# the target already has, or one that would put a name on the target's
# include path twice, is refused, naming the file and the earlier folder.
# The first call's targets are <target>_dsp_tables and
# <target>_dsp_tables_update; a further call's add the name of its folder,
# <target>_dsp_tables_<name> (and _update), with a number after it where
# that name is taken already.

function(dsp_init_tables_add target)
  # The folder of this file, which holds the scripts of the build's steps.
  set(module_dir "${CMAKE_CURRENT_FUNCTION_LIST_DIR}")
  cmake_parse_arguments(PARSE_ARGV 1 arg "COMMITTED;READER;HEADER;NO_DUMPS;PUBLIC;LOCAL_LOCK" "OUTPUT_DIR;OUTPUTS;LAYOUT"
    "")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "dsp_init_tables_add: unexpected arguments: ${arg_UNPARSED_ARGUMENTS}")
  endif()
  # A keyword given no value, or an empty one (an unset or empty variable
  # after it: `OUTPUT_DIR ${UNSET}`), is refused, never taken for the
  # default.  (cmake_parse_arguments lists the first only.)
  set(missing ${arg_KEYWORDS_MISSING_VALUES})
  foreach(keyword IN ITEMS OUTPUT_DIR OUTPUTS LAYOUT)
    if(keyword IN_LIST ARGN AND "${arg_${keyword}}" STREQUAL "")
      list(APPEND missing ${keyword})
    endif()
  endforeach()
  if(missing)
    list(REMOVE_DUPLICATES missing)
    list(JOIN missing ", " missing)
    message(FATAL_ERROR "dsp_init_tables_add(${target}): no value given to ${missing} (an unset or empty variable?)")
  endif()
  # Either case, as on the command line (--layout=compact).
  string(TOUPPER "${arg_LAYOUT}" layout)
  if(NOT DEFINED arg_LAYOUT OR layout STREQUAL "INT")
    set(prefix dsp_init_)
    set(other_prefix dsp_compact_)
  elseif(layout STREQUAL "COMPACT")
    set(prefix dsp_compact_)
    set(other_prefix dsp_init_)
  else()
    message(FATAL_ERROR "dsp_init_tables_add: LAYOUT takes INT or COMPACT, not \"${arg_LAYOUT}\"")
  endif()
  if(arg_READER AND NOT arg_COMMITTED)
    message(FATAL_ERROR "dsp_init_tables_add: READER goes with COMMITTED only")
  elseif(arg_READER AND NOT TARGET dsp_init_tables::reader)
    message(FATAL_ERROR "dsp_init_tables_add: READER needs the target dsp_init_tables::reader, which has not been added")
  endif()
  # Whether a folder was given is a test for emptiness: a folder named 0,
  # off, N or x-NOTFOUND is one that CMake's if() would take for false.
  set(dir "${arg_OUTPUT_DIR}")
  if(arg_COMMITTED)
    if("${dir}" STREQUAL "")
      message(FATAL_ERROR "dsp_init_tables_add: COMMITTED needs the OUTPUT_DIR that holds the files")
    endif()
    cmake_path(ABSOLUTE_PATH dir BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE)
  else()
    # The build's own folder (no OUTPUT_DIR) holds nothing but what the
    # build generates there.
    set(own_dir FALSE)
    if("${dir}" STREQUAL "")
      set(dir "${CMAKE_CURRENT_BINARY_DIR}/${target}_dsp_tables")
      set(own_dir TRUE)
    endif()
    cmake_path(ABSOLUTE_PATH dir BASE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}" NORMALIZE)
    cmake_path(IS_PREFIX CMAKE_SOURCE_DIR "${dir}" NORMALIZE in_sources)
    cmake_path(IS_PREFIX CMAKE_BINARY_DIR "${dir}" NORMALIZE in_build)
    if(in_sources AND NOT in_build)
      message(WARNING "dsp_init_tables_add(${target}): OUTPUT_DIR ${dir} lies in the source tree: "
        "each build writes the generated tables there.  Tables kept with the sources take COMMITTED; "
        "generated ones belong in the build folder (leave out OUTPUT_DIR).")
    endif()
  endif()

  # One folder, one spelling (tables, ./tables and tables/ are one): the
  # path made absolute and normal, with no separator at its end, for the
  # target's folders are compared, and a further call's targets named after
  # the folder's last name, as text.
  cmake_path(HAS_FILENAME dir has_name)
  if(NOT has_name)
    cmake_path(GET dir PARENT_PATH dir)
  endif()

  set(outputs "")
  set(options "")
  set(others "")
  foreach(name IN ITEMS tpb tpbp tpmb tpmbp)
    list(APPEND outputs "${dir}/${prefix}${name}0.inc")
    list(APPEND others "${dir}/${other_prefix}${name}0.inc")
    if(NOT arg_NO_DUMPS)
      list(APPEND outputs "${dir}/${name}0.dmp")
    endif()
  endforeach()
  if(arg_NO_DUMPS)
    list(APPEND options --no-dumps)
  endif()
  if(prefix STREQUAL "dsp_compact_")
    list(APPEND options --layout=compact)
  endif()
  if(arg_LOCAL_LOCK)
    list(APPEND options --local-lock)
  endif()
  if(arg_HEADER)
    list(APPEND outputs "${dir}/dsp_init_tables.h")
    list(APPEND options --header)
  endif()
  if(NOT DEFINED DSP_INIT_TABLES_SYNC OR DSP_INIT_TABLES_SYNC)
    list(APPEND options --sync)
  endif()

  # The generator: this project's own target, a host build of it, a
  # program the user named, or the installed package's.  Each has one file
  # for all configurations, so the tables are the same for all of them.
  # None where the host build found no compiler to build it with.
  set(generator dsp_init_tables::dsp_init_tables)
  get_property(no_generator GLOBAL PROPERTY DSP_INIT_TABLES_NO_GENERATOR)
  if(NOT TARGET ${generator} AND NOT no_generator)
    set(no_generator "the dsp_init_tables package or sources were not added")
  endif()

  # The targets' names: the first call's plain, a further one's with its
  # folder's name.  The target keeps the folders of its calls.
  get_property(dirs TARGET ${target} PROPERTY DSP_INIT_TABLES_DIRS)
  if(dir IN_LIST dirs)
    message(FATAL_ERROR "dsp_init_tables_add(${target}): ${target} has the tables in ${dir} already; "
      "a further call takes another OUTPUT_DIR")
  endif()
  # The names a call puts on the target's include path (the layout's four
  # include files, the declarations header, the reader's header) are the
  # target's one folder each: two folders with one name would give
  # #include "dsp_init_tpb0.inc" the first folder's file, silently.
  set(include_names "")
  foreach(name IN ITEMS tpb tpbp tpmb tpmbp)
    list(APPEND include_names ${prefix}${name}0.inc)
  endforeach()
  if(arg_HEADER)
    list(APPEND include_names dsp_init_tables.h)
  endif()
  if(arg_READER)
    list(APPEND include_names dsp_init_tables_reader.h)
  endif()
  foreach(name IN LISTS include_names)
    get_property(earlier TARGET ${target} PROPERTY DSP_INIT_TABLES_INCLUDE_${name})
    if(NOT "${earlier}" STREQUAL "")
      message(FATAL_ERROR "dsp_init_tables_add(${target}): ${target} has ${name} in ${earlier} already, "
        "and #include \"${name}\" would find that file only.  A further call on ${target} takes the "
        "other LAYOUT (and HEADER or READER only where the earlier call has none), or goes on another target.")
    endif()
  endforeach()
  foreach(name IN LISTS include_names)
    set_property(TARGET ${target} PROPERTY DSP_INIT_TABLES_INCLUDE_${name} "${dir}")
  endforeach()
  set_property(TARGET ${target} APPEND PROPERTY DSP_INIT_TABLES_DIRS "${dir}")
  set(tables_target ${target}_dsp_tables)
  if(NOT "${dirs}" STREQUAL "")
    cmake_path(GET dir FILENAME folder)
    string(MAKE_C_IDENTIFIER "${folder}" folder)
    set(tables_target ${target}_dsp_tables_${folder})
    set(number 1)
    while(TARGET ${tables_target} OR TARGET ${tables_target}_update)
      math(EXPR number "${number} + 1")
      set(tables_target ${target}_dsp_tables_${folder}_${number})
    endwhile()
  endif()
  set(stamp "${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/${tables_target}.stamp")
  # With READER the committed reader's header is one of the files, and the
  # check and the update find the package's in the folders of
  # dsp_init_tables::reader.
  set(reader "")
  if(arg_READER)
    list(APPEND outputs "${dir}/dsp_init_tables_reader.h")
    set(reader "-DREADER_DIRS=$<TARGET_PROPERTY:dsp_init_tables::reader,INTERFACE_INCLUDE_DIRECTORIES>")
  endif()
  # The update target is there wherever a generator is, checked or not.
  set(update_target OFF)
  if(arg_COMMITTED AND NOT no_generator)
    set(update_target ON)
  endif()
  # What makes the build tool look at the generator again: its file, and
  # for a program this build does not make (installed, or named by the
  # user) also the folder that holds it and, through a link, the folder of
  # the program itself.  A replacement by rename (a package manager,
  # cmake --install, install(1), mv, rsync) changes the folder's time even
  # when it gives the file an older one.  The step then compares the
  # program's bytes with those of the last run, so a generator rebuilt with
  # the same bytes, or only touched, runs nothing; the folder of a program
  # this build links changes with each build, and the link's own time
  # serves there.
  set(generator_inputs "")
  if(NOT no_generator)
    set(generator_inputs ${generator} $<TARGET_FILE:${generator}>)
    get_target_property(aliased ${generator} ALIASED_TARGET)
    get_target_property(built_by ${generator} MANUALLY_ADDED_DEPENDENCIES)
    if(NOT aliased AND NOT built_by)
      get_target_property(program ${generator} LOCATION)
    endif()
    if(NOT aliased AND NOT built_by AND EXISTS "${program}")
      file(REAL_PATH "${program}" real_program)
      foreach(path IN ITEMS "${program}" "${real_program}")
        cmake_path(GET path PARENT_PATH folder)
        list(APPEND generator_inputs "${folder}")
      endforeach()
      list(REMOVE_DUPLICATES generator_inputs)
    endif()
  endif()
  if(NOT arg_COMMITTED)
    if(no_generator)
      message(FATAL_ERROR "dsp_init_tables_add(${target}): no generator: ${no_generator}")
    endif()
    # The stamp records the run, and the generator's identity.  A file's
    # time stamp changes only with its bytes, so the build tools recompile
    # only what includes a file that changed.  A file that is
    # missing makes the stamp out of date: to Ninja as a byproduct of the
    # run (it looks at a byproduct's time again after the run: restat); to
    # the others through a rule of its own that does nothing but that.
    file(MAKE_DIRECTORY "${dir}")
    # In the build's own folder a switch of LAYOUT removes the other
    # layout's include files, and clean removes the folder and the stamp;
    # a folder the user named is left alone.
    if(NOT own_dir)
      set(others "")
    endif()
    if(CMAKE_GENERATOR MATCHES "Ninja")
      set(byproducts BYPRODUCTS ${outputs})
      set(inputs "")
    else()
      set(byproducts "")
      set(inputs ${outputs})
      foreach(output IN LISTS outputs)
        add_custom_command(OUTPUT "${output}" COMMAND ${CMAKE_COMMAND} -E true VERBATIM)
      endforeach()
    endif()
    add_custom_command(
      OUTPUT "${stamp}"
      ${byproducts}
      COMMAND ${CMAKE_COMMAND} "-DGENERATOR=$<TARGET_FILE:${generator}>" "-DDIR=${dir}" "-DOPTIONS=${options}"
        "-DFILES=${outputs}" "-DSTAMP=${stamp}" "-DOTHERS=${others}"
        -P "${module_dir}/dsp_init_tables_generate.cmake"
      DEPENDS ${generator_inputs} "${module_dir}/dsp_init_tables_generate.cmake" ${inputs}
      COMMENT "Looking for a change of the DSP table generator for ${dir}"
      VERBATIM)
    add_custom_target(${tables_target} DEPENDS "${stamp}")
    add_dependencies(${target} ${tables_target})
    if(own_dir)
      set_property(TARGET ${tables_target} APPEND PROPERTY ADDITIONAL_CLEAN_FILES "${dir}")
    endif()
  elseif(no_generator OR (DEFINED DSP_INIT_TABLES_CHECK_COMMITTED AND NOT DSP_INIT_TABLES_CHECK_COMMITTED))
    if(NOT no_generator)
      set(no_generator "DSP_INIT_TABLES_CHECK_COMMITTED is OFF")
    endif()
    message(STATUS "dsp_init_tables_add(${target}): the tables in ${dir} are used unchecked (${no_generator})")
  else()
    # The files are inputs: the check runs again when the generator or one
    # of them changes, is deleted or comes back, which the check's own
    # dependency file tells the build tool (it names them all, present or
    # not).
    if(CMAKE_GENERATOR MATCHES "Make|Ninja")
      set(update "cmake --build \"${CMAKE_BINARY_DIR}\" --target ${tables_target}_update")
    else()
      set(update "the target ${tables_target}_update")
    endif()
    add_custom_command(
      OUTPUT "${stamp}"
      COMMAND ${CMAKE_COMMAND} "-DGENERATOR=$<TARGET_FILE:${generator}>" "-DDIR=${dir}" "-DOPTIONS=${options}"
        "-DFILES=${outputs}" "-DSTAMP=${stamp}" "-DUPDATE=${update}"
        ${reader}
        -P "${module_dir}/dsp_init_tables_check.cmake"
      DEPENDS ${generator_inputs} "${module_dir}/dsp_init_tables_check.cmake"
      DEPFILE "${stamp}.d"
      COMMENT "Looking for a change of the committed DSP tables in ${dir} or of their generator"
      VERBATIM)
    add_custom_target(${tables_target} DEPENDS "${stamp}")
    add_dependencies(${target} ${tables_target})
  endif()
  if(update_target)
    # It makes <dir> when there is none yet, runs the generator, and with
    # READER copies the reader's header when its bytes change.
    add_custom_target(${tables_target}_update
      COMMAND ${CMAKE_COMMAND} "-DGENERATOR=$<TARGET_FILE:${generator}>" "-DDIR=${dir}" "-DOPTIONS=${options}"
        ${reader} -P "${module_dir}/dsp_init_tables_check.cmake"
      DEPENDS ${generator}
      COMMENT "Updating the committed DSP tables in ${dir}"
      VERBATIM)
  endif()

  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    set(scope INTERFACE)
  elseif(arg_PUBLIC)
    set(scope PUBLIC)
  else()
    set(scope PRIVATE)
  endif()
  target_include_directories(${target} ${scope} "${dir}")
  if(DEFINED arg_OUTPUTS)
    set(${arg_OUTPUTS} "${outputs}" PARENT_SCOPE)
  endif()
endfunction()
