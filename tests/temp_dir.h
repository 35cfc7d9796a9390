// SPDX-License-Identifier: MIT
// A fresh, empty working directory for each test, and file reading.
#ifndef DSP_INIT_TABLES_TEMP_DIR_H
#define DSP_INIT_TABLES_TEMP_DIR_H

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

namespace fs = std::filesystem;

// The whole of file p, or as much of it as could be read ("" if none).  In
// blocks: a byte at a time takes seconds for a megabyte under the
// sanitizers.
inline std::string read_file(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::string bytes;
    char block[1 << 16];
    while (in.read(block, sizeof block) || in.gcount() > 0)
        bytes.append(block, static_cast<std::size_t>(in.gcount()));
    return bytes;
}

// Whether the file at p holds exactly bytes: read a block at a time into
// one buffer, not into a string of its own, which for a megabyte file
// costs more than the run that wrote it.
inline bool file_holds(const fs::path& p, const std::string& bytes)
{
    static char block[1 << 16];
    std::ifstream in(p, std::ios::binary);
    if (!in)
        return false;
    std::size_t at = 0;
    while (in.read(block, sizeof block) || in.gcount() > 0) {
        const auto n = static_cast<std::size_t>(in.gcount());
        if (at + n > bytes.size() || bytes.compare(at, n, block, n) != 0)
            return false;
        at += n;
    }
    return at == bytes.size();
}

// Number of entries in directory d.
inline int count_entries(const fs::path& d)
{
    int n = 0;
    for (auto it = fs::directory_iterator(d); it != fs::directory_iterator(); ++it)
        ++n;
    return n;
}

// Runs each test in a fresh empty directory of its own, removed afterwards.
class InTempDir : public ::testing::Test {
protected:
    fs::path old_dir, dir;
    void SetUp() override
    {
        old_dir = fs::current_path();
        // One folder, whose removal takes everything: a parameterised
        // test's name ("Test/case") would otherwise make two levels.
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (char& c : name)
            if (c == '/')
                c = '_';
        dir = fs::temp_directory_path() / ("dsp_test_" + std::to_string(getpid()) + "_" + name);
        fs::remove_all(dir);
        fs::create_directories(dir);
        fs::current_path(dir);
    }
    void TearDown() override
    {
        fs::current_path(old_dir);
        fs::remove_all(dir);
    }
};

#endif
