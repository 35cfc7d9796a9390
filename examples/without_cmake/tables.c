/* SPDX-License-Identifier: MIT */
/* The one translation unit that defines the arrays. */
#include "dsp_init_tables.h"

#include "dsp_init_tpb0.inc"
#include "dsp_init_tpbp0.inc"
#include "dsp_init_tpmb0.inc"
#include "dsp_init_tpmbp0.inc"
