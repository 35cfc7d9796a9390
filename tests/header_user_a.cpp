// SPDX-License-Identifier: MIT
// The defining translation unit, compiled as C++.
#include "header_user_a.c"
