/* SPDX-License-Identifier: MIT */
/* A translation unit that includes the header and the reader and uses
 * neither: it must compile without a warning about what it leaves unused. */
#include "dsp_init_tables.h"
#include "dsp_init_tables_reader.h"

int headers_unused(void);
int headers_unused(void) { return DSP_INIT_TABLES_ROWS; }
