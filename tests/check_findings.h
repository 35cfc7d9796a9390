// SPDX-License-Identifier: MIT
// What a check says, as the tests that end runs compare it: its lines, and
// its line for each kind of file it names.
#ifndef DSP_INIT_TABLES_CHECK_FINDINGS_H
#define DSP_INIT_TABLES_CHECK_FINDINGS_H

#include <set>
#include <sstream>
#include <string>

// The lines of text, as a set.
inline std::set<std::string> lines_of(const std::string& text)
{
    std::set<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.insert(line);
    return lines;
}

// The check's line for name: "is missing", "differs"...
inline std::string finding(const std::string& name, const char* what)
{
    return "dsp_init_tables: " + name + " " + what;
}

// The check's line for name, a file of a run that was killed.
inline std::string left_by_killed_run(const std::string& name)
{
    return finding(name, "is left by a run that was killed (the next run sweeps it)");
}

#endif
