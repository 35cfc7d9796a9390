// SPDX-License-Identifier: MIT
// The unused headers, compiled as C++.
#include "headers_unused.c"
