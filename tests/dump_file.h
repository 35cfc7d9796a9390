/* SPDX-License-Identifier: MIT */
/* Reading a dump file in a test program written in C (strict C89 and
 * later) or C++: its little-endian 32-bit entries, decoded byte by byte. */
#ifndef DSP_INIT_TABLES_DUMP_FILE_H
#define DSP_INIT_TABLES_DUMP_FILE_H

#include <stdio.h>
#include <string.h>

#define DUMP_FILE_COLUMNS 8192
#define DUMP_FILE_ROWS 33

/* Reads the first rows rows of the dump dir/name into t, row r at
 * t[r * 8192]; the whole file must be 33 rows long.  Says why on stderr
 * and returns 0 when it cannot. */
static int read_dump_file(const char* dir, const char* name, int rows, int* t)
{
    static unsigned char bytes[DUMP_FILE_COLUMNS * 4];
    char path[4096];
    FILE* f;
    const size_t n = strlen(dir), m = strlen(name);
    int r, c;
    if (n + m + 2 > sizeof path)
        return 0;
    memcpy(path, dir, n);
    path[n] = '/';
    memcpy(path + n + 1, name, m + 1);
    f = fopen(path, "rb");
    if (f == NULL) {
        fprintf(stderr, "cannot open %s\n", path);
        return 0;
    }
    for (r = 0; r < DUMP_FILE_ROWS; ++r) {
        if (fread(bytes, 1, sizeof bytes, f) != sizeof bytes) {
            fclose(f);
            fprintf(stderr, "%s is too short\n", path);
            return 0;
        }
        for (c = 0; r < rows && c < DUMP_FILE_COLUMNS; ++c) {
            const unsigned long u = (unsigned long)bytes[4 * c] | (unsigned long)bytes[4 * c + 1] << 8 |
                                    (unsigned long)bytes[4 * c + 2] << 16 |
                                    (unsigned long)bytes[4 * c + 3] << 24;
            /* two's complement, without relying on a conversion's result */
            t[r * DUMP_FILE_COLUMNS + c] = u < 0x80000000UL ? (int)u : -(int)(0xFFFFFFFFUL - u) - 1;
        }
    }
    c = fgetc(f);
    fclose(f);
    if (c != EOF) {
        fprintf(stderr, "%s is too long\n", path);
        return 0;
    }
    return 1;
}

#endif
