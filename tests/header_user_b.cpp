// SPDX-License-Identifier: MIT
// The reading translation unit, compiled as C++.
#include "header_user_b.c"
