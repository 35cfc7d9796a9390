# SPDX-License-Identifier: MIT
# The check of committed tables, a step of the build that
# dsp_init_tables_add(... COMMITTED) adds:
#   cmake -DGENERATOR=<program> -DDIR=<dir> -DOPTIONS=<options> -DFILES=<files>
#         -DSTAMP=<stamp> -DUPDATE=<command> -P dsp_init_tables_check.cmake
# runs <program> --check on <dir> with <options>, writes <stamp>.d naming
# <files> (the build tool runs the check again when one of them changes or
# is deleted), and touches <stamp> when every file is current; else it
# fails, after the generator has named each file that differs or is missing,
# saying which command updates them.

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
foreach(file IN LISTS FILES)
  dsp_depfile_path("${file}" file)
  string(APPEND line " ${file}")
endforeach()
file(WRITE "${STAMP}.d" "${line}\n")

# The check itself runs only when the generator's bytes, the options or one
# of the files differ from those of the last check that passed, which
# <stamp> records: a generator rebuilt with the same bytes, or touched,
# checks nothing again.
file(SHA256 "${GENERATOR}" identity)
string(APPEND identity " ${OPTIONS}\n")
foreach(file IN LISTS FILES)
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
if(NOT status STREQUAL "0")
  file(REMOVE "${STAMP}")
  # (A line that starts with a blank is printed as it is, not wrapped.)
  message(FATAL_ERROR "The committed DSP tables in ${DIR} are not what the generator writes; "
    "update them with:\n ${UPDATE}")
endif()
file(WRITE "${STAMP}" "${identity}")
