// SPDX-License-Identifier: MIT
// The C header that declares the arrays of the include files.
#ifndef DSP_INIT_TABLES_DECLARATIONS_HEADER_H
#define DSP_INIT_TABLES_DECLARATIONS_HEADER_H

// One array an include file defines.
struct declared_array {
    const char* name; // "init_tpb"
    int elements;
};

// Writes file_name: an include guard, a count constant per array
// ("INIT_TPB_COUNT") and an extern declaration of each.
bool write_declarations_header(const char* file_name, const declared_array* arrays, int n);

#endif
