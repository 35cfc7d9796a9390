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
