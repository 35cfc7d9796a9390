/* SPDX-License-Identifier: MIT */
/* The one translation unit that defines the arrays: the header first, so
 * that a count that differs from its array's fails to compile. */
#include "dsp_init_tables.h"

#ifdef DSP_INIT_TABLES_COMPACT /* written with --layout=compact */
#include "dsp_compact_tpb0.inc"
#include "dsp_compact_tpbp0.inc"
#include "dsp_compact_tpmb0.inc"
#include "dsp_compact_tpmbp0.inc"
#else
#include "dsp_init_tpb0.inc"
#include "dsp_init_tpbp0.inc"
#include "dsp_init_tpmb0.inc"
#include "dsp_init_tpmbp0.inc"
#endif

#ifndef DSP_INIT_TABLES_COMPACT
/* Its row starts, for the reading file to tell whether they are its own
 * (one copy in the program) or a copy of their own. */
const unsigned short* header_user_a_row_starts(void);
const unsigned short* header_user_a_row_starts(void)
{
    return init_tpb_row_starts;
}
#endif
