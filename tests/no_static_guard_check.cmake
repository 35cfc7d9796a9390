# SPDX-License-Identifier: MIT
# The program makes no object of a function static (which C++ constructs
# on first use under a lock): the lock, __cxa_guard_acquire, links the C++
# runtime's thread-safe initialization into the static program, about 60 KiB
# more of resident memory in every run (docs/performance.md).
# cmake -DNM=<nm> -DPROGRAM=<dsp_init_tables> -P no_static_guard_check.cmake;
# says "skipped:" and why where no nm lists the program's symbols.
if(NOT NM OR NOT EXISTS "${NM}")
  message("skipped: no nm to list the program's symbols")
  return()
endif()
execute_process(COMMAND "${NM}" "${PROGRAM}" RESULT_VARIABLE status OUTPUT_VARIABLE symbols ERROR_VARIABLE why)
if(NOT status EQUAL 0)
  message("skipped: ${NM} cannot list the symbols of ${PROGRAM}: ${why}")
  return()
endif()
if(symbols MATCHES "__cxa_guard_acquire")
  message(FATAL_ERROR "${PROGRAM} calls __cxa_guard_acquire: an object of a function is static, which links "
    "the C++ runtime's guarded initialization; make it an object of its file")
endif()
