// SPDX-License-Identifier: MIT
// Four outputs, a, b, c and d, staged and committed in the current
// directory, for the tables of faults on each platform's system calls.
#ifndef DSP_INIT_TABLES_FOUR_OUTPUTS_H
#define DSP_INIT_TABLES_FOUR_OUTPUTS_H

#include <string>

#include "output/outputs.h"
#include "temp_dir.h"

inline const char* const four_names[] = {"a", "b", "c", "d"};

// Each name holds "<what> <name>".
inline void fill_four(const char* what)
{
    for (const char* name : four_names)
        std::ofstream(name, std::ios::binary) << what << " " << name;
}

// Writes "new <name>" to each output, then commits, or discards if an
// output failed; whether the set was committed (checked, when checking).
inline bool stage_four()
{
    bool ok = true;
    for (const char* name : four_names) {
        const int output = begin_output(name);
        const std::string text = std::string("new ") + name;
        ok = output >= 0 && write_output(output, text.data(), text.size()) && end_output(output) && ok;
    }
    if (ok)
        return commit_outputs();
    discard_outputs();
    return false;
}

// Whether a fault planned for pattern hits name: "c" is the name c itself;
// "c." any of c's temporaries and backups (".c.dsp_init_tables-<n>.tmp"
// and ".old"); "" every name.
inline bool names_match(const std::string& name, const std::string& pattern)
{
    return pattern.empty() || name == pattern ||
           (pattern.back() == '.' && name.size() > pattern.size() && name[0] == '.' &&
            name.compare(1, pattern.size(), pattern) == 0);
}

// What a roll-back reports, after the failed move's own line, when another
// program has filled every name meanwhile, the old files having been
// renamed aside: c and d, never moved over, and a and b, moved over.
inline const std::string filled_during_roll_back =
    "dsp_init_tables: cannot restore d: another program has put a file there since; left as "
    "it is; its old content is in .d.dsp_init_tables-0.old\n"
    "dsp_init_tables: cannot restore c: another program has put a file there since; left as "
    "it is; its old content is in .c.dsp_init_tables-0.old\n"
    "dsp_init_tables: cannot restore b: another program has replaced it since; left as it is\n"
    "dsp_init_tables: cannot restore a: another program has replaced it since; left as it is\n";

// Checks what a, b, c, d hold: after[k] is 'o' old, 'n' new, 'x' another
// run's, '-' nothing; besides them, others files (kept backups).
inline void expect_four(const char* after, int others)
{
    int files = 0;
    for (int k = 0; k < 4; ++k) {
        const char* name = four_names[k];
        const std::string expected = after[k] == 'o'   ? std::string("old ") + name
                                     : after[k] == 'n' ? std::string("new ") + name
                                     : after[k] == 'x' ? std::string("other ") + name
                                                       : "";
        EXPECT_EQ(fs::exists(name), after[k] != '-') << name;
        EXPECT_EQ(read_file(name), expected) << name;
        files += after[k] != '-';
    }
    EXPECT_EQ(count_entries("."), files + others);
}

#endif
