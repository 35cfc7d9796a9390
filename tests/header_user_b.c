/* SPDX-License-Identifier: MIT */
/* Another translation unit that reads the arrays through the header only,
 * and prints their counts and the first row's stretch of each, and whether
 * its row starts are those of the defining file. */
#include <stdio.h>

#include "dsp_init_tables.h"

const unsigned short* header_user_a_row_starts(void);

int main(void)
{
    printf("init_tpb %d %d-%d\n", INIT_TPB_COUNT, init_tpb[0], init_tpb[1]);
    printf("init_tpbp %d %d-%d\n", INIT_TPBP_COUNT, init_tpbp[0], init_tpbp[1]);
    printf("init_tpmb %d %d-%d\n", INIT_TPMB_COUNT, init_tpmb[0], init_tpmb[1]);
    printf("init_tpmbp %d %d-%d\n", INIT_TPMBP_COUNT, init_tpmbp[0], init_tpmbp[1]);
#ifndef DSP_INIT_TABLES_COMPACT
    printf("row starts: %s\n", header_user_a_row_starts() == init_tpb_row_starts ? "one copy" : "a copy in each file");
#endif
    return 0;
}
