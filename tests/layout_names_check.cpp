// SPDX-License-Identifier: MIT
// Every place outside the program that names a file or an array of a run
// against the layouts' description (output_names.h): the build files
// (cmake/, examples/, whatever they hold), the documentation (docs/, the
// README) and .gitattributes, found by walking those folders, so that a
// file added there is held to it too.  A name of a run's file, array or
// count constant must be one the description knows (a look-alike such as
// dsp_init_tbp0.inc fails), a glob must match one of its files, and a name
// composed in a build file must be made of its parts: a layout's prefix,
// the stems (listed whole, in order), "0.inc" or "0.dmp".  A list of files
// in a build file or a snippet, and the README's .gitattributes lines,
// name every file of the layouts they name.
//   layout_names_check <source folder>
// prints each disagreement as "<file>:<line>: <what>" and exits 1.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "output/output_names.h"

namespace fs = std::filesystem;

namespace {

// The reader's header, which the builds copy beside a run's files.
const char* const reader_header = "dsp_init_tables_reader.h";

int disagreements = 0;

void disagree(const std::string& where, int line, const std::string& what)
{
    std::printf("%s:%d: %s\n", where.c_str(), line, what.c_str());
    ++disagreements;
}

// Whether name matches pattern, whose '*' stands for any characters.
bool glob_matches(const char* pattern, const char* name)
{
    if (*pattern == '\0')
        return *name == '\0';
    if (*pattern == '*')
        return glob_matches(pattern + 1, name) || (*name != '\0' && glob_matches(pattern, name + 1));
    return *pattern == *name && glob_matches(pattern + 1, name + 1);
}

// Every file a run may write, and the reader's header.
std::vector<std::string> known_files()
{
    std::vector<std::string> names;
    for (const char* const* n = output_names; *n != nullptr; ++n)
        names.push_back(*n);
    names.push_back(reader_header);
    return names;
}

bool is_known_file(const std::string& name)
{
    const auto names = known_files();
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Whether pattern matches a file of a run.
bool matches_a_file(const std::string& pattern)
{
    for (const std::string& name : known_files())
        if (glob_matches(pattern.c_str(), name.c_str()))
            return true;
    return false;
}

// The array names and count constants the include files and the header
// define.
bool is_known_identifier(const std::string& word)
{
    for (const layout_description& d : layouts)
        for (const char* array : d.arrays) {
            std::string count = std::string(array) + "_COUNT";
            std::transform(count.begin(), count.end(), count.begin(),
                           [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
            if (word == array || word == std::string(array) + d.rows_suffix || word == count)
                return true;
        }
    return false;
}

bool is_prefix(const std::string& word)
{
    for (const layout_description& d : layouts)
        if (word == d.include_prefix)
            return true;
    return false;
}

bool is_stem(const std::string& word)
{
    return std::find(std::begin(table_stems), std::end(table_stems), word) != std::end(table_stems);
}

// The names one line holds, checked one by one: files (whole, globs, or
// the end of a name composed of parts), layout prefixes, stems listed, and
// arrays.  Adds the whole names to named.
void check_line(const std::string& where, int number, const std::string& line, std::set<std::string>* named)
{
    static const std::regex file(R"(([A-Za-z0-9_*]*)\.(inc|dmp)\b|dsp_[A-Za-z0-9_*]*\.h\b)");
    for (std::sregex_iterator m(line.begin(), line.end(), file), end; m != end; ++m) {
        const std::string name = m->str();
        // The end of a name composed of parts, "${name}0.dmp", "+ '0.inc'";
        // else ".inc" alone is said of any include file.
        const auto at = static_cast<std::size_t>(m->position());
        const bool composed = at > 0 && std::string("})'\"+/").find(line[at - 1]) != std::string::npos;
        if (name.find('*') != std::string::npos) {
            if (!matches_a_file(name))
                disagree(where, number, "the pattern " + name + " matches no file of a run");
        } else if (is_known_file(name)) {
            named->insert(name);
        } else if (composed ? name != "0.inc" && name != "0.dmp" : name != ".inc" && name != ".dmp") {
            disagree(where, number, "no layout has a file " + name);
        }
    }
    // A prefix a name is composed from: "dsp_init_" and what follows it.
    static const std::regex prefix(R"(\bdsp_[a-z_]*_(?![A-Za-z0-9_]))");
    for (std::sregex_iterator m(line.begin(), line.end(), prefix), end; m != end; ++m)
        if (!is_prefix(m->str()))
            disagree(where, number, "no layout's include files begin " + m->str());
    // Stems listed, separated by spaces, commas or quotes: every stem, in order.
    static const std::regex stems(R"(\b[bmpt]{3,6}\b(?:['"]?[ ,]+['"]?\b[bmpt]{3,6}\b)+)");
    for (std::sregex_iterator m(line.begin(), line.end(), stems), end; m != end; ++m) {
        static const std::regex word(R"([bmpt]{3,6})");
        const std::string list = m->str();
        std::vector<std::string> words;
        for (std::sregex_iterator w(list.begin(), list.end(), word), none; w != none; ++w)
            words.push_back(w->str());
        if (!std::equal(words.begin(), words.end(), std::begin(table_stems), std::end(table_stems)))
            disagree(where, number, "the stems listed, " + list + ", are not the tables' " + table_stems[0] + " " +
                                        table_stems[1] + " " + table_stems[2] + " " + table_stems[3]);
    }
    // Arrays and count constants.
    static const std::regex identifier(R"(\b(init_[bmpt]{3,6}|INIT_[BMPT]{3,6})[A-Za-z0-9_]*)");
    for (std::sregex_iterator m(line.begin(), line.end(), identifier), end; m != end; ++m)
        if (!is_known_identifier(m->str()) && !is_stem(m->str()))
            disagree(where, number, "no layout defines " + m->str());
}

// Lists of files: a group of lines (up to a blank one) that names two of a
// layout's include files, or two dumps, names all four.
void check_lists(const std::string& where, int first_line, const std::set<std::string>& named)
{
    auto check = [&](const char* const* names, const char* what) {
        int found = 0;
        for (int t = 0; t < table_count; ++t)
            found += named.count(names[t]) != 0;
        if (found >= 2 && found < table_count)
            for (int t = 0; t < table_count; ++t)
                if (named.count(names[t]) == 0)
                    disagree(where, first_line, std::string("a list of ") + what + " leaves out " + names[t]);
    };
    for (const layout_description& d : layouts)
        check(d.include_files, (std::string("the ") + d.option + " layout's include files").c_str());
    check(dump_names, "the dumps");
}

// .gitattributes lines: each pattern matches a file of a run, and every
// such file is matched by one.
void check_attributes(const std::string& where, int first_line, const std::vector<std::string>& lines)
{
    std::vector<std::string> patterns;
    for (const std::string& line : lines) {
        std::istringstream in(line);
        std::string pattern;
        if (in >> pattern && pattern[0] != '#')
            patterns.push_back(pattern);
    }
    for (const std::string& name : known_files()) {
        const bool covered = std::any_of(patterns.begin(), patterns.end(), [&](const std::string& p) {
            return glob_matches(p.c_str(), name.c_str());
        });
        if (!covered)
            disagree(where, first_line, ".gitattributes lines that leave out " + name);
    }
}

bool is_build_file(const fs::path& path)
{
    const std::string name = path.filename().string();
    return name == "Makefile" || name == "meson.build" || name == "CMakeLists.txt" || path.extension() == ".cmake" ||
           path.extension() == ".mk" || path.extension() == ".in";
}

// Checks one file: every line's names; in a build file and in the
// documentation's code blocks, every list; the .gitattributes lines, in a
// .gitattributes file or the README's snippet of one.
void check_file(const fs::path& path, const std::string& where)
{
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (text.find('\0') != std::string::npos) // not text
        return;
    const bool markdown = path.extension() == ".md";
    const bool attributes_file = path.filename() == ".gitattributes";
    const bool lists = is_build_file(path) || attributes_file;
    std::istringstream lines(text);
    std::string line;
    int number = 0, group_start = 1;
    bool in_code = false, in_attributes = attributes_file, attributes_next = false;
    std::set<std::string> named;
    std::vector<std::string> attributes;
    auto end_group = [&](int next) {
        if (lists || in_code)
            check_lists(where, group_start, named);
        named.clear();
        group_start = next;
    };
    while (std::getline(lines, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (markdown && line.rfind("```", 0) == 0) {
            end_group(number + 1);
            in_code = !in_code;
            in_attributes = in_code && attributes_next;
            if (!in_code && !attributes.empty()) {
                check_attributes(where, number, attributes);
                attributes.clear();
            }
            attributes_next = false;
            continue;
        }
        if (markdown && line.find("<!-- snippet: .gitattributes -->") != std::string::npos)
            attributes_next = true;
        check_line(where, number, line, &named);
        if (in_attributes)
            attributes.push_back(line);
        if (line.find_first_not_of(" \t") == std::string::npos)
            end_group(number + 1);
    }
    end_group(number + 1);
    if (attributes_file)
        check_attributes(where, 1, attributes);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: layout_names_check <source folder>\n", stderr);
        return 2;
    }
    const fs::path source = argv[1];
    std::vector<fs::path> files = {source / "README.md"};
    for (const char* folder : {"cmake", "examples", "docs"})
        for (const auto& entry : fs::recursive_directory_iterator(source / folder))
            if (entry.is_regular_file())
                files.push_back(entry.path());
    if (fs::is_regular_file(source / ".gitattributes"))
        files.push_back(source / ".gitattributes");
    std::sort(files.begin(), files.end());
    files.erase(std::unique(files.begin(), files.end()), files.end());
    for (const fs::path& path : files)
        check_file(path, fs::relative(path, source).generic_string());
    if (disagreements != 0)
        return 1;
    std::printf("%zu files name the runs' files and arrays as the layouts describe them\n", files.size());
    return 0;
}
