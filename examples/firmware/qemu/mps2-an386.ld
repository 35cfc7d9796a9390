/* SPDX-License-Identifier: MIT */
/* QEMU's mps2-an386 board (Cortex-M4): code, tables and data in the 4 MB
 * of SSRAM1 at 0, where the vector table must be; the heap and the stack in
 * the 4 MB of SSRAM2 and 3 at 0x20000000, the stack at the top. */
MEMORY
{
    SSRAM1 (rwx) : ORIGIN = 0x00000000, LENGTH = 4M
    SSRAM23 (rw) : ORIGIN = 0x20000000, LENGTH = 4M
}

ENTRY(reset_handler)

SECTIONS
{
    .text : {
        KEEP(*(.vectors))
        *(.text .text.*)
        *(.rodata .rodata.*)
        . = ALIGN(4);
    } > SSRAM1
    .ARM.exidx : { *(.ARM.exidx*) } > SSRAM1
    /* QEMU loads the image where it runs: .data needs no copy. */
    .data : { *(.data .data.*) . = ALIGN(4); } > SSRAM1
    .bss (NOLOAD) : {
        bss_start = .;
        *(.bss .bss.* COMMON)
        . = ALIGN(4);
        bss_end = .;
    } > SSRAM1
    /* The C library's heap grows from end towards the stack. */
    end = ORIGIN(SSRAM23);
    stack_top = ORIGIN(SSRAM23) + LENGTH(SSRAM23);
}
