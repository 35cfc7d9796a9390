# SPDX-License-Identifier: MIT
# cmake -DPROGRAM=<dsp_init_tables> -DDIR=<directory> -P reference_set.cmake
# Runs the program in a fresh DIR and checks its eight files against the
# pinned digests: the set the end-to-end tests compare their folders with.
file(REMOVE_RECURSE "${DIR}")
file(MAKE_DIRECTORY "${DIR}")
execute_process(COMMAND "${PROGRAM}" WORKING_DIRECTORY "${DIR}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE_RECURSE "${DIR}")
  message(FATAL_ERROR "${PROGRAM} exited with ${status}")
endif()
include("${CMAKE_CURRENT_LIST_DIR}/check_digests.cmake")
