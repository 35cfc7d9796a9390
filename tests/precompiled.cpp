// SPDX-License-Identifier: MIT
// The owner of the test programs' precompiled header: a file with no code
// of its own, so that each test program waits only for the header, not for
// another test program to be built.
