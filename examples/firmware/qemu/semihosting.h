/* SPDX-License-Identifier: MIT */
/* Ends the program under QEMU: exit status 0 when ok, else 1.  SYS_EXIT
 * (0x18) with "application exit" is a success, any other reason a failure. */
#ifndef SEMIHOSTING_H
#define SEMIHOSTING_H

static void semihosting_exit(int ok) __attribute__((noreturn, unused));
static void semihosting_exit(int ok)
{
    register unsigned operation __asm__("r0") = 0x18;
    register unsigned reason __asm__("r1") = ok ? 0x20026u : 0x20023u;
    for (;;)
        __asm__ volatile("bkpt 0xAB" : : "r"(operation), "r"(reason) : "memory");
}

#endif
