# SPDX-License-Identifier: MIT
# The run of the generator, a step of the build that dsp_init_tables_add()
# adds (generated mode):
#   cmake -DGENERATOR=<program> -DDIR=<dir> -DOPTIONS=<options> -DFILES=<files>
#         -DSTAMP=<stamp> [-DOTHERS=<files>] -P dsp_init_tables_generate.cmake
# The build tool runs it when the generator's file, or a folder that holds
# it, is newer than <stamp>, or when one of <files> is missing.  It runs
# <program> with <options> into <dir> only when the program's bytes or the
# options differ from those of the last run, which <stamp> records, or when
# one of <files> is missing; else it only touches <stamp>.  A generator
# rebuilt with the same bytes, or only touched, therefore runs nothing.
# OTHERS, the other layout's include files, are removed when it runs (the
# build's own folder only).

file(SHA256 "${GENERATOR}" identity)
string(APPEND identity " ${OPTIONS}\n")
set(last "")
if(EXISTS "${STAMP}")
  file(READ "${STAMP}" last)
endif()
set(complete TRUE)
foreach(file IN LISTS FILES)
  if(NOT EXISTS "${file}")
    set(complete FALSE)
  endif()
endforeach()
if(complete AND last STREQUAL identity)
  file(TOUCH "${STAMP}")
  return()
endif()

message(STATUS "Generating the DSP tables in ${DIR}")
# The record goes first: a run interrupted part-way leaves none, and the
# next build runs the generator again, whatever program it then finds.
file(REMOVE "${STAMP}")
file(MAKE_DIRECTORY "${DIR}")
if(OTHERS)
  file(REMOVE ${OTHERS})
endif()
execute_process(COMMAND "${GENERATOR}" --output-dir "${DIR}" ${OPTIONS} RESULT_VARIABLE status)
if(NOT status STREQUAL "0")
  message(FATAL_ERROR "The DSP table generator failed (${status})")
endif()
file(WRITE "${STAMP}" "${identity}")
