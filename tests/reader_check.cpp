// SPDX-License-Identifier: MIT
// The reader's check, compiled as C++.
#include "reader_check.c"
