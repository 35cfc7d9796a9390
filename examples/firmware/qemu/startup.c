/* SPDX-License-Identifier: MIT */
/* The least a Cortex-M4 program needs on QEMU's mps2-an386 board: a vector
 * table, a reset handler that enables the FPU before any floating-point
 * instruction, clears .bss, opens the semihosting console and runs main,
 * and an exit that tells QEMU the status through semihosting. */
#include "semihosting.h"

extern char bss_start[], bss_end[], stack_top[];
extern void initialise_monitor_handles(void);
int main(void);

/* Starts the C world: runs with the FPU already enabled. */
static void start(void) __attribute__((noreturn, used));
static void start(void)
{
    char* p;
    for (p = bss_start; p < bss_end; ++p)
        *p = 0;
    initialise_monitor_handles();
    semihosting_exit(main() == 0);
}

/* Reset: full access to coprocessors 10 and 11 (the FPU) in CPACR, then the
 * C world.  Written in assembly: no floating-point instruction before it. */
__attribute__((naked, noreturn)) void reset_handler(void)
{
    __asm__ volatile("ldr r0, =0xE000ED88\n"
                     "ldr r1, [r0]\n"
                     "orr r1, r1, #(0xF << 20)\n"
                     "str r1, [r0]\n"
                     "dsb\n"
                     "isb\n"
                     "b start\n");
}

/* Any fault ends the run as a failure instead of hanging it. */
static void fault_handler(void)
{
    semihosting_exit(0);
}

/* An entry of the vector table: the first holds the stack's top, an
 * address of data, and every other a handler.  A union, since ISO C
 * converts no address of data to a function's. */
typedef union {
    void (*handler)(void);
    char* stack_top;
} vector;

__attribute__((section(".vectors"), used)) static const vector vectors[16] = {
    {.stack_top = stack_top}, {reset_handler}, {fault_handler}, {fault_handler},
    {fault_handler},          {fault_handler}, {fault_handler}, {0},
    {0},                      {0},             {0},             {fault_handler},
    {fault_handler},          {0},             {fault_handler}, {fault_handler},
};
