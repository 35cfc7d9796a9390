/* SPDX-License-Identifier: MIT */
/* QEMU's virt board (RISC-V), run without firmware (-bios none): it starts
 * at 0x80000000, the start of its RAM.  picolibc's linker script lays the
 * program out: code, tables and the initial data in the first 8 MB, which
 * stand for flash; data, heap and stack in the next 8 MB. */
__flash = 0x80000000;
__flash_size = 8M;
__ram = 0x80800000;
__ram_size = 8M;

INCLUDE picolibc.ld
