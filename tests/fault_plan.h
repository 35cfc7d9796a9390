// SPDX-License-Identifier: MIT
// The faults a test plans on the system calls of its platform's file
// system (posix_faults_test.cpp, windows_faults_test.cpp): each faulty call
// in the table asks planned_fault whether this call on this name is to fail,
// and with which of the system's error numbers.
#ifndef DSP_INIT_TABLES_FAULT_PLAN_H
#define DSP_INIT_TABLES_FAULT_PLAN_H

#include <cstring>
#include <string>

#include "four_outputs.h"

// A fault: the call (a slot's name in the table of calls), the names it
// hits (see names_match; the file's name for a call on an open file), the
// error (an errno, or a Windows error code), and which of those calls
// fail: the nth, counted from 1, alone, or every one (0).
struct fault {
    const char* call;
    const char* names;
    long error;
    int nth = 0;
    int seen = 0; // the calls it hit so far
};

// The faults of the test that runs; empty ones plan nothing.
inline fault planned[2];

// Whether this call of call on name is to fail: then *error is the
// planned error.
inline bool planned_fault(const char* call, const std::string& name, long* error)
{
    for (fault& f : planned)
        if (f.call != nullptr && std::strcmp(f.call, call) == 0 && names_match(name, f.names) &&
            (++f.seen == f.nth || f.nth == 0)) {
            *error = f.error;
            return true;
        }
    return false;
}

// Plans no fault.
inline void plan_no_faults() { planned[0] = planned[1] = {}; }

#endif
