# SPDX-License-Identifier: MIT
# The check of committed tables, a step of the build that
# dsp_init_tables_add(... COMMITTED) adds:
#   cmake -DGENERATOR=<program> -DDIR=<dir> -DOPTIONS=<options> -DFILES=<files>
#         -DSTAMP=<stamp> -DUPDATE=<command> [-DREADER_DIRS=<folders>]
#         -P dsp_init_tables_check.cmake
# runs <program> --check on <dir> with <options>, compares the copy of the
# reader's header in <dir> with the one in <folders> (with READER_DIRS),
# writes <stamp>.d naming <files> (the build tool runs the check again when
# one of them changes or is deleted), and touches <stamp> when every file
# is current; else it fails, after naming each file that differs or is
# missing, saying which command updates them.
#
# Without STAMP it is the update: it makes <dir> when there is none yet,
# runs <program> on it and copies the reader's header there when its bytes
# differ (with READER_DIRS).

# The reader's header, in the first of READER_DIRS that holds it.
set(reader "")
foreach(folder IN LISTS READER_DIRS)
  if(EXISTS "${folder}/dsp_init_tables_reader.h")
    set(reader "${folder}/dsp_init_tables_reader.h")
    break()
  endif()
endforeach()
if(READER_DIRS AND NOT reader)
  message(FATAL_ERROR "dsp_init_tables_reader.h is in none of the reader's folders: ${READER_DIRS}")
endif()

if(NOT DEFINED STAMP)
  file(MAKE_DIRECTORY "${DIR}")
  execute_process(COMMAND "${GENERATOR}" --output-dir "${DIR}" ${OPTIONS} RESULT_VARIABLE status)
  if(NOT status STREQUAL "0")
    message(FATAL_ERROR "The DSP tables in ${DIR} could not be updated")
  endif()
  if(reader)
    file(COPY_FILE "${reader}" "${DIR}/dsp_init_tables_reader.h" ONLY_IF_DIFFERENT)
  endif()
  return()
endif()

# A path in a dependency file as Make and Ninja read it: a space, '#' and
# '$' escaped.
function(dsp_depfile_path path out)
  string(REPLACE "\\" "/" path "${path}")
  string(REPLACE "$" "$$" path "${path}")
  string(REPLACE "#" "\\#" path "${path}")
  string(REPLACE " " "\\ " path "${path}")
  set(${out} "${path}" PARENT_SCOPE)
endfunction()

dsp_depfile_path("${STAMP}" line)
string(APPEND line ":")
foreach(file IN LISTS FILES reader)
  dsp_depfile_path("${file}" file)
  string(APPEND line " ${file}")
endforeach()
file(WRITE "${STAMP}.d" "${line}\n")

if(NOT IS_DIRECTORY "${DIR}")
  file(REMOVE "${STAMP}")
  message(FATAL_ERROR "There are no committed DSP tables in ${DIR} yet; make them with:\n ${UPDATE}")
endif()

# The check itself runs only when the generator's bytes, the options or one
# of the files differ from those of the last check that passed, which
# <stamp> records: a generator rebuilt with the same bytes, or touched,
# checks nothing again.  The package's reader header (READER_DIRS) counts
# as one of the files.
file(SHA256 "${GENERATOR}" identity)
string(APPEND identity " ${OPTIONS}\n")
foreach(file IN LISTS FILES reader)
  set(hash missing)
  if(EXISTS "${file}")
    file(SHA256 "${file}" hash)
  endif()
  string(APPEND identity "${hash}\n")
endforeach()
set(last "")
if(EXISTS "${STAMP}")
  file(READ "${STAMP}" last)
endif()
if(last STREQUAL identity)
  file(TOUCH "${STAMP}")
  return()
endif()
message(STATUS "Checking the committed DSP tables in ${DIR}")

execute_process(COMMAND "${GENERATOR}" --check --output-dir "${DIR}" ${OPTIONS} RESULT_VARIABLE status)
if(reader)
  set(copy "${DIR}/dsp_init_tables_reader.h")
  if(NOT EXISTS "${copy}")
    message("dsp_init_tables: ${copy} is missing")
    set(status 1)
  else()
    execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${reader}" "${copy}" RESULT_VARIABLE same)
    if(NOT same STREQUAL "0")
      message("dsp_init_tables: ${copy} differs")
      set(status 1)
    endif()
  endif()
endif()
if(NOT status STREQUAL "0")
  file(REMOVE "${STAMP}")
  # (A line that starts with a blank is printed as it is, not wrapped.)
  message(FATAL_ERROR "The committed DSP tables in ${DIR} are not what the generator writes; "
    "update them with:\n ${UPDATE}")
endif()
file(WRITE "${STAMP}" "${identity}")
