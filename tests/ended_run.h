// SPDX-License-Identifier: MIT
// A folder where a run was ended at one of its calls, as the crash sweeps
// on each system take account of it.
#ifndef DSP_INIT_TABLES_ENDED_RUN_H
#define DSP_INIT_TABLES_ENDED_RUN_H

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "check_findings.h"
#include "output/own_files.h"
#include "temp_dir.h"

// Checks folder d, where a run that was to leave wanted at names over old
// ("" for no file) was ended (at says where, in the messages): each name
// holds its old file, or nothing where it had none, or its new one, or,
// renamed aside, nothing while its backup holds the old file; every other
// file is one of the run's own, or one that also_there accepts (null: none);
// gives the lines --check must say of the folder.
inline std::set<std::string> expect_old_or_new(const fs::path& d, const std::vector<std::string>& names,
                                               const std::vector<std::string>& wanted,
                                               const std::vector<std::string>& old, const std::string& at,
                                               bool (*also_there)(const std::string& name) = nullptr)
{
    std::set<std::string> findings;
    for (std::size_t k = 0; k < names.size(); ++k) {
        const fs::path p = d / names[k];
        const bool there = fs::exists(fs::symlink_status(p));
        const bool is_new = there && file_holds(p, wanted[k]);
        const bool is_old = there && !is_new && file_holds(p, old[k]);
        const bool aside = !there && !old[k].empty() &&
                           file_holds(d / ("." + names[k] + ".dsp_init_tables-0.old"), old[k]);
        EXPECT_TRUE((!there && old[k].empty()) || is_old || is_new || aside)
            << at << names[k] << " holds neither its old file nor its new one";
        if (!there)
            findings.insert(finding(names[k], "is missing"));
        else if (!is_new)
            findings.insert(finding(names[k], "differs"));
    }
    for (const auto& e : fs::directory_iterator(d)) {
        const std::string name = e.path().filename().string();
        own_kind kind;
        const bool own = std::any_of(names.begin(), names.end(), [&](const std::string& output) {
            return is_own_file(name.c_str(), output.c_str(), &kind);
        });
        const bool output = std::find(names.begin(), names.end(), name) != names.end();
        EXPECT_TRUE(own || output || (also_there != nullptr && also_there(name)))
            << at << "a file of another kind: " << name;
        if (own)
            findings.insert(left_by_killed_run(name));
    }
    return findings;
}

#endif
