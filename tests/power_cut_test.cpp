// SPDX-License-Identifier: MIT
// Power cuts, explored without one: a run's file-system calls are recorded
// through the table of calls, with the bytes written, and every state a
// power cut could leave is built from that record under the persistence
// model of a journaling file system:
//   - the metadata operations (a file created, renamed, linked, unlinked)
//     reach the disk in the order made, so each prefix of them is a state;
//     a sync of the folder makes every one before it durable;
//   - a file's data reaches the disk on its own: a file synced after its
//     last write is complete; any other may read complete, empty, cut at a
//     block boundary (4096 bytes) or with one block zeroed.
// Each state is made a real folder and given to --check, which must name
// exactly each file that is not the new one (or is a killed run's), and
// then to a run, which must leave exactly the new set.  With --sync, no
// state left after the run's exit (every sync made) may have a name
// without its new file, and no state at all a name holding a file of the
// run's damaged; without it, the test finds the damage a cut after exit 0
// can leave (docs/guarantees.md): an empty, truncated or zeroed file.  It
// prints its counts, for each folder: the states built, those after the
// exit and how many of them are wrong, and how many --check caught.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "check_findings.h"
#include "output/output_names.h"
#include "output/own_files.h"
#include "output/posix/system_calls.h"
#include "program.h"
#include "temp_dir.h"

namespace {

const posix_system_calls real = posix_system_calls_default();

// A call that the persistence model reads: what it did, on which
// descriptor or names, and the bytes a write wrote.
enum class call_kind : char { create, open, write, rename, link, unlink, sync, close };

struct recorded_call {
    call_kind kind;
    int fd;        // the descriptor made or used
    bool folder;   // an open of the folder itself
    std::string name, to, bytes;
};

// The calls the run made (in the child process that runs it).
std::vector<recorded_call> record;

// Records a call that succeeded.
void note(call_kind kind, int fd, std::string name = "", std::string to = "", std::string bytes = "",
          bool folder = false)
{
    record.push_back({kind, fd, folder, std::move(name), std::move(to), std::move(bytes)});
}

// The system's calls, each that the model reads recorded when it succeeds.
posix_system_calls recording_calls()
{
    // Every slot that changes the folder, a file's bytes or what is on the
    // disk is recorded: a slot added to the table must be thought about
    // here.  (Reads, looks, listings, the clock and the pause change
    // nothing.)
    static_assert(sizeof(posix_system_calls) == 19 * sizeof(void*));
    posix_system_calls c = real;
    c.open_at = [](int d, const char* n, int f, mode_t m) {
        const int fd = real.open_at(d, n, f, m);
        if (fd >= 0)
            note((f & O_CREAT) != 0 ? call_kind::create : call_kind::open, fd, n, "", "",
                 (f & O_DIRECTORY) != 0 || std::string_view(n) == ".");
        return fd;
    };
    c.close = [](int fd) {
        note(call_kind::close, fd); // the descriptor is gone, even if it fails
        return real.close(fd);
    };
    c.write = [](int fd, const void* b, size_t n) {
        const ssize_t k = real.write(fd, b, n);
        if (k > 0)
            note(call_kind::write, fd, "", "", std::string(static_cast<const char*>(b), static_cast<size_t>(k)));
        return k;
    };
    c.write_vector = [](int fd, const struct iovec* p, int n) {
        const ssize_t k = real.write_vector(fd, p, n);
        std::string bytes;
        for (int i = 0; i < n && bytes.size() < static_cast<size_t>(std::max<ssize_t>(k, 0)); ++i)
            bytes.append(static_cast<const char*>(p[i].iov_base),
                         std::min(p[i].iov_len, static_cast<size_t>(k) - bytes.size()));
        if (k > 0)
            note(call_kind::write, fd, "", "", std::move(bytes));
        return k;
    };
    c.link_at = [](int d1, const char* a, int d2, const char* b, int f) {
        const int r = real.link_at(d1, a, d2, b, f);
        if (r == 0)
            note(call_kind::link, -1, a, b);
        return r;
    };
    c.rename_at = [](int d1, const char* a, int d2, const char* b) {
        const int r = real.rename_at(d1, a, d2, b);
        if (r == 0)
            note(call_kind::rename, -1, a, b);
        return r;
    };
    c.rename_at_no_replace = [](int d1, const char* a, int d2, const char* b) {
        const int r = real.rename_at_no_replace(d1, a, d2, b);
        if (r == 0)
            note(call_kind::rename, -1, a, b);
        return r;
    };
    c.unlink_at = [](int d, const char* n, int f) {
        const int r = real.unlink_at(d, n, f);
        if (r == 0)
            note(call_kind::unlink, -1, n);
        return r;
    };
    c.sync = [](int fd) {
        const int r = real.sync(fd);
        if (r == 0)
            note(call_kind::sync, fd);
        return r;
    };
    return c;
}

// Writes a string to f, its length first; reads one back.
void put(std::FILE* f, const std::string& s)
{
    const size_t n = s.size();
    std::fwrite(&n, sizeof n, 1, f);
    std::fwrite(s.data(), 1, n, f);
}
bool get(std::FILE* f, std::string* s)
{
    size_t n = 0;
    if (std::fread(&n, sizeof n, 1, f) != 1)
        return false;
    s->resize(n);
    return std::fread(s->data(), 1, n, f) == n;
}

struct outcome {
    int status;
    std::string said; // its stderr
};

// Runs the program in folder d with args, in a child process; with a
// record file, the child records its calls there.
outcome run(const fs::path& d, std::vector<std::string> args, const fs::path& record_file = {})
{
    const fs::path said = d.parent_path() / "said.txt";
    fs::remove(said);
    const pid_t pid = fork();
    if (pid == 0) {
        const int err = open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (err < 0 || dup2(err, 2) < 0 || chdir(d.c_str()) != 0)
            _exit(120);
        std::vector<char*> argv = {const_cast<char*>("dsp_init_tables")};
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        // The power cut is modelled, not made: a run over a state need not
        // put its files on the disk, which would make the test as slow as
        // the disk; its syncs succeed without a flush.
        posix_calls.sync = [](int) { return 0; };
        if (!record_file.empty())
            posix_calls = recording_calls();
        const int status = program_main(static_cast<int>(argv.size()) - 1, argv.data());
        posix_calls = real;
        if (!record_file.empty()) {
            std::FILE* f = std::fopen(record_file.c_str(), "wb");
            if (f == nullptr)
                _exit(121);
            for (const recorded_call& c : record) {
                std::fputc(static_cast<int>(c.kind), f);
                std::fwrite(&c.fd, sizeof c.fd, 1, f);
                std::fputc(c.folder, f);
                put(f, c.name);
                put(f, c.to);
                put(f, c.bytes);
            }
            if (std::fclose(f) != 0)
                _exit(121);
        }
        _exit(status);
    }
    int raw = 0;
    waitpid(pid, &raw, 0);
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : 1000 + WTERMSIG(raw), read_file(said)};
}

// The record a child left.
std::vector<recorded_call> read_record(const fs::path& p)
{
    std::vector<recorded_call> calls;
    std::FILE* f = std::fopen(p.c_str(), "rb");
    if (f == nullptr)
        return calls;
    for (int kind; (kind = std::fgetc(f)) != EOF;) {
        recorded_call c{static_cast<call_kind>(kind), -1, false, "", "", ""};
        if (std::fread(&c.fd, sizeof c.fd, 1, f) != 1)
            break;
        c.folder = std::fgetc(f) == 1;
        if (!get(f, &c.name) || !get(f, &c.to) || !get(f, &c.bytes))
            break;
        calls.push_back(std::move(c));
    }
    std::fclose(f);
    return calls;
}

// A metadata operation of the record, in the order made.
struct metadata_call {
    call_kind kind; // create, rename, link or unlink
    std::string name, to;
    int file; // the file created
};

// An instant a cut is taken at: how many metadata operations were made and
// how many a folder sync had made durable, and each file's bytes written
// and whether a sync followed its last write.
struct instant {
    size_t metadata_made, metadata_durable;
    std::vector<size_t> lengths;
    std::vector<bool> synced;
    bool after_exit;
};

// What a run's record says, replayed: the model's files (each one's bytes,
// all that were written to it), the names before and after the run, the
// metadata operations and the instants.
struct replayed_run {
    std::vector<std::string> files;
    std::map<std::string, int> start, end; // name -> file
    int run_files = 0; // the first file the run made
    std::vector<metadata_call> metadata;
    std::vector<instant> instants;
    int syncs = 0;
};

// Replays calls over a folder whose names hold the files given (bytes, and
// whether on the disk); an empty string if the record makes sense, else
// what does not.  The instants are those before each sync and after the
// exit: between them only writes are made, to files that no output's name
// holds until a later rename (their bytes a prefix of those at the next
// instant; to --check and the sweep, a killed run's files whatever they
// hold).
std::string replay(const std::vector<recorded_call>& calls,
                   const std::map<std::string, std::pair<std::string, bool>>& before, replayed_run* r)
{
    std::vector<size_t> lengths;
    std::vector<bool> synced;
    for (const auto& [name, file] : before) {
        r->start[name] = static_cast<int>(r->files.size());
        r->files.push_back(file.first);
        lengths.push_back(file.first.size());
        synced.push_back(file.second);
    }
    r->end = r->start;
    r->run_files = static_cast<int>(r->files.size());
    constexpr int folder = -1, unknown = -2;
    std::map<int, int> open_files; // descriptor -> file, or folder
    size_t durable = 0;
    for (size_t i = 0; i <= calls.size(); ++i) {
        if (i == calls.size() || calls[i].kind == call_kind::sync)
            r->instants.push_back({r->metadata.size(), durable, lengths, synced, i == calls.size()});
        if (i == calls.size())
            break;
        const recorded_call& call = calls[i];
        const int f = open_files.count(call.fd) ? open_files[call.fd] : unknown;
        const bool named = r->end.count(call.name) != 0;
        switch (call.kind) {
        case call_kind::create:
            open_files[call.fd] = static_cast<int>(r->files.size());
            r->end[call.name] = static_cast<int>(r->files.size());
            r->metadata.push_back({call.kind, call.name, "", static_cast<int>(r->files.size())});
            r->files.emplace_back();
            lengths.push_back(0);
            synced.push_back(true); // nothing written yet
            break;
        case call_kind::open:
            open_files[call.fd] = call.folder ? folder : named ? r->end[call.name] : unknown;
            break;
        case call_kind::write:
            if (f < 0)
                return "a write to a descriptor the record does not know";
            r->files[static_cast<size_t>(f)] += call.bytes;
            lengths[static_cast<size_t>(f)] = r->files[static_cast<size_t>(f)].size();
            synced[static_cast<size_t>(f)] = false;
            break;
        case call_kind::rename:
        case call_kind::link:
        case call_kind::unlink:
            if (!named)
                return "a move or removal of a name the record does not know: " + call.name;
            if (call.kind != call_kind::unlink)
                r->end[call.to] = r->end[call.name];
            if (call.kind != call_kind::link)
                r->end.erase(call.name);
            r->metadata.push_back({call.kind, call.name, call.to, -1});
            break;
        case call_kind::sync:
            ++r->syncs;
            if (f == unknown)
                return "a sync of a descriptor the record does not know";
            if (f == folder)
                durable = r->metadata.size();
            else
                synced[static_cast<size_t>(f)] = true;
            break;
        case call_kind::close:
            open_files.erase(call.fd);
            break;
        }
    }
    return "";
}

// The names a folder holds once the first made of the metadata operations
// are on the disk, and the files they hold.
std::map<std::string, int> folder_after(const replayed_run& r, size_t made)
{
    std::map<std::string, int> folder = r.start;
    for (size_t m = 0; m < made; ++m) {
        const metadata_call& op = r.metadata[m];
        if (op.kind == call_kind::create)
            folder[op.name] = op.file;
        if (op.kind == call_kind::rename || op.kind == call_kind::link)
            folder[op.to] = folder[op.name];
        if (op.kind == call_kind::rename || op.kind == call_kind::unlink)
            folder.erase(op.name);
    }
    return folder;
}

constexpr size_t block_size = 4096;

// How a file's data reads after the cut.
enum class damage : char { none, lost, cut, zeroed };

// A name in a state, and its file's data there: the first size bytes
// written to the model's file, with one block zeroed or none.  Made only
// by held() (canonical): a block zeroed that held zeros already is no
// damage, so the same bytes are the same held_file.
struct held_file {
    static constexpr size_t no_block = static_cast<size_t>(-1);
    std::string name;
    int file;    // which of the model's files
    size_t size; // its bytes that read back
    size_t zeroed_block = no_block;
    damage how = damage::none; // for the account

    bool operator==(const held_file&) const = default;
};

// Name holding the first n bytes of file f of files, damaged as said.
held_file held(const std::vector<std::string>& files, const std::string& name, int f, size_t n, damage how,
               size_t block = 0)
{
    held_file h{name, f, n};
    if (how == damage::lost) {
        h.size = 0;
    } else if (how == damage::cut) {
        h.size = block * block_size;
    } else if (how == damage::zeroed) {
        const std::string_view b = std::string_view(files[static_cast<size_t>(f)]).substr(0, n);
        if (b.substr(block * block_size, block_size).find_first_not_of('\0') != std::string_view::npos)
            h.zeroed_block = block;
    }
    h.how = h.size < n || h.zeroed_block != held_file::no_block ? how : damage::none;
    return h;
}

// The bytes h reads back, in at most three pieces: before the zeroed
// block, the zeros, after it.
std::vector<std::string_view> pieces(const std::vector<std::string>& files, const held_file& h)
{
    static const std::string zeros(block_size, '\0');
    const std::string_view b = std::string_view(files[static_cast<size_t>(h.file)]).substr(0, h.size);
    if (h.zeroed_block == held_file::no_block)
        return {b};
    const size_t from = h.zeroed_block * block_size, n = std::min(block_size, b.size() - from);
    return {b.substr(0, from), std::string_view(zeros).substr(0, n), b.substr(from + n)};
}

// Whether h reads back as exactly bytes.
bool reads_as(const std::vector<std::string>& files, const held_file& h, const std::string& bytes)
{
    if (h.size != bytes.size())
        return false;
    size_t at = 0;
    for (const std::string_view piece : pieces(files, h)) {
        if (bytes.compare(at, piece.size(), piece) != 0)
            return false;
        at += piece.size();
    }
    return true;
}

// The blocks a file's damage is sampled at: the first, the middle and the
// last, zeroed, and cut at (the first: lost).  A dump is 264 blocks of one
// table's rows, an int layout include file about 20: every block of them
// damaged in each way would make about 600 states a file set for nothing
// that --check or a run treats otherwise (--check reads every byte, a run
// compares every byte and rewrites), and take minutes; those three are
// its beginning, its end (a short last block) and its inside.  A file of
// at most four blocks (each exponent table's include file, 13 KB) gets
// every one of its blocks and boundaries.
std::vector<size_t> sampled_blocks(size_t size)
{
    const size_t n = (size + block_size - 1) / block_size;
    std::set<size_t> blocks = {0, n / 2, n - 1};
    if (n <= 4)
        for (size_t b = 0; b < n; ++b)
            blocks.insert(b);
    return {blocks.begin(), blocks.end()};
}

// One state a power cut may leave: each name and its file's data.
struct cut_state {
    std::vector<held_file> files;
    bool after_exit; // reachable once the run has exited
};

// What a state holds, name by name: to build each distinct one once.
std::string key_of(const std::vector<held_file>& held_files)
{
    std::string key;
    for (const held_file& h : held_files)
        key += h.name + " " + std::to_string(h.file) + " " + std::to_string(h.size) + " " +
               std::to_string(h.zeroed_block) + "\n";
    return key;
}

// Every state of the run r, each once, under the model above; is_output
// tells an output's name; *considered counts the states before those
// found twice are merged.  At each instant, each prefix of the metadata
// made that holds what a folder sync made durable: its files whole, and
// all that may be damaged lost at once.  A file an output's name holds
// and no sync followed is also damaged in each way (lost; cut at, or with
// a zeroed, sampled block), alone, at the first prefix where an output's
// name holds it (with a current set: the first): what --check and a run
// do with one name does not depend on what another holds, so the same
// damage beside each later prefix would multiply the states for nothing.
// Files under the run's own names keep their bytes: what --check and the
// sweep do with them does not depend on them (hard links work here, so
// every backup is a linked one, which the sweep removes).
std::vector<cut_state> cut_states(const replayed_run& r, const std::function<bool(const std::string&)>& is_output,
                                  long* considered)
{
    std::map<std::string, size_t> index; // a state's key -> states[]
    std::vector<cut_state> states;
    auto add = [&](const std::vector<held_file>& held_files, bool after_exit) {
        ++*considered;
        const auto [it, added] = index.emplace(key_of(held_files), states.size());
        if (added)
            states.push_back({held_files, after_exit});
        else
            states[it->second].after_exit = states[it->second].after_exit || after_exit;
    };
    for (const instant& at : r.instants) {
        std::set<int> damaged; // files already damaged at an earlier prefix
        for (size_t made = at.metadata_durable; made <= at.metadata_made; ++made) {
            std::vector<held_file> whole;
            std::vector<size_t> at_risk; // whole[] that may be damaged
            for (const auto& [name, f] : folder_after(r, made)) {
                const size_t n = at.lengths[static_cast<size_t>(f)];
                if (is_output(name) && !at.synced[static_cast<size_t>(f)] && n > 0)
                    at_risk.push_back(whole.size());
                whole.push_back(held(r.files, name, f, n, damage::none));
            }
            add(whole, at.after_exit);
            if (at_risk.empty())
                continue;
            auto damaged_as = [&](size_t k, damage how, size_t block) {
                return held(r.files, whole[k].name, whole[k].file, whole[k].size, how, block);
            };
            std::vector<held_file> variant = whole;
            for (size_t k : at_risk)
                variant[k] = damaged_as(k, damage::lost, 0);
            add(variant, at.after_exit);
            for (size_t k : at_risk) {
                if (!damaged.insert(whole[k].file).second)
                    continue;
                variant = whole;
                variant[k] = damaged_as(k, damage::lost, 0);
                add(variant, at.after_exit);
                for (size_t b : sampled_blocks(whole[k].size)) {
                    variant[k] = damaged_as(k, damage::zeroed, b);
                    add(variant, at.after_exit);
                    if (b > 0) {
                        variant[k] = damaged_as(k, damage::cut, b);
                        add(variant, at.after_exit);
                    }
                }
            }
        }
    }
    return states;
}

// What a state holds, said for a failure's message.
std::string account(const std::vector<held_file>& held_files, const std::function<bool(const std::string&)>& is_output)
{
    std::ostringstream what;
    what << "state of " << held_files.size() << " names:";
    for (const held_file& h : held_files)
        if (h.how != damage::none || !is_output(h.name))
            what << " " << h.name
                 << (h.how == damage::lost     ? " lost"
                     : h.how == damage::cut    ? " cut at block " + std::to_string(h.size / block_size)
                     : h.how == damage::zeroed ? " zeroed at block " + std::to_string(h.zeroed_block)
                                               : "");
    return what.str() + ": ";
}

enum class before { empty, stale, current };

struct power_cut_case {
    const char* what;
    before folder;
    bool sync;
};

class PowerCut : public InTempDir, public ::testing::WithParamInterface<power_cut_case> {
protected:
    // The new set, name by name, and what each name held before the run:
    // a stale set written long ago, all on the disk; a current set just
    // written by a run without --sync, its names on the disk (a journal
    // commits them within seconds) but not its data.
    std::vector<std::string> names, wanted;
    std::map<std::string, std::pair<std::string, bool>> old; // name -> bytes, on the disk

    void SetUp() override
    {
        InTempDir::SetUp();
        fs::create_directory(dir / "want");
        ASSERT_EQ(run(dir / "want", {}).status, 0);
        for (const char* name : output_names)
            if (name != nullptr && fs::exists(dir / "want" / name)) {
                names.push_back(name);
                wanted.push_back(read_file(dir / "want" / name));
                // A stale file: an older one, with a byte changed in the
                // middle (as a changed entry would be).
                std::string stale = wanted.back();
                stale[stale.size() / 2] = static_cast<char>(stale[stale.size() / 2] ^ 1);
                if (GetParam().folder == before::stale)
                    old[name] = {stale, true};
                else if (GetParam().folder == before::current)
                    old[name] = {wanted.back(), false};
            }
        ASSERT_EQ(names.size(), 8u);
    }
};

TEST_P(PowerCut, EveryStateIsNamedByCheckAndMendedByTheNextRun)
{
    const power_cut_case& c = GetParam();
    const fs::path w = dir / "run";
    fs::create_directory(w);
    for (const auto& [name, file] : old)
        std::ofstream(w / name, std::ios::binary) << file.first;
    std::vector<std::string> args;
    if (c.sync)
        args.push_back("--sync");
    const outcome recorded = run(w, args, dir / "record.bin");
    ASSERT_EQ(recorded.status, 0) << recorded.said;
    std::vector<recorded_call> calls = read_record(dir / "record.bin");
    const size_t call_count = calls.size();
    ASSERT_GT(call_count, 0u);
    replayed_run r;
    const std::string nonsense = replay(calls, old, &r);
    ASSERT_EQ(nonsense, "");
    calls = {}; // the bytes are the model's now: not copied into each run's process
    // The record's end is the run's folder: the new set.
    ASSERT_EQ(r.end.size(), names.size());
    for (size_t k = 0; k < names.size(); ++k) {
        ASSERT_TRUE(r.end.count(names[k])) << names[k];
        ASSERT_EQ(r.files[static_cast<size_t>(r.end[names[k]])], wanted[k]) << names[k];
    }
    if (c.sync) {
        ASSERT_GT(r.syncs, 0) << "--sync made no sync";
    }
    const auto is_output = [&](const std::string& name) {
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    long considered = 0;
    const std::vector<cut_state> states = cut_states(r, is_output, &considered);

    // Each state made a real folder (only the names that differ from the
    // last one rewritten), checked, and run in.
    const fs::path d = dir / "state";
    fs::create_directory(d);
    std::map<std::string, held_file> there; // what d holds, by name
    long after_exit = 0, wrong_after_exit = 0, damaged_after_exit = 0, left_after_exit = 0;
    long empty_after_exit = 0, truncated_after_exit = 0, zeroed_after_exit = 0, not_new = 0, caught = 0;
    long torn = 0; // states where a name holds a file of the run's, damaged
    std::string first_wrong_after_exit, first_torn;
    for (const cut_state& s : states) {
        std::map<std::string, held_file> content;
        for (const held_file& h : s.files)
            content.emplace(h.name, h);
        for (auto it = there.begin(); it != there.end();)
            if (content.count(it->first) == 0) {
                fs::remove(d / it->first);
                it = there.erase(it);
            } else {
                ++it;
            }
        for (const auto& [name, h] : content)
            if (there.count(name) == 0 || !(there.at(name) == h)) {
                std::ofstream out(d / name, std::ios::binary | std::ios::trunc);
                for (const std::string_view piece : pieces(r.files, h))
                    out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
                ASSERT_TRUE(out.flush()) << name;
                there.insert_or_assign(name, h);
            }
        const std::string at = account(s.files, is_output);

        // What --check must name: each name not holding its new file, and
        // each file of a killed run.
        std::set<std::string> findings;
        bool wrong = false, damaged = false, torn_by_run = false, empty = false, truncated = false, zeroed = false;
        for (size_t k = 0; k < names.size(); ++k) {
            const auto it = content.find(names[k]);
            if (it == content.end()) {
                wrong = true;
                findings.insert(finding(names[k], "is missing"));
            } else if (!reads_as(r.files, it->second, wanted[k])) {
                wrong = true;
                findings.insert(finding(names[k], "differs"));
                if (old.count(names[k]) == 0 || !reads_as(r.files, it->second, old.at(names[k]).first)) {
                    // Neither its old file nor its new one.
                    damaged = true;
                    torn_by_run = torn_by_run || it->second.file >= r.run_files;
                    empty = empty || it->second.size == 0;
                    truncated = truncated || (it->second.size > 0 && it->second.size < wanted[k].size());
                    zeroed = zeroed || it->second.zeroed_block != held_file::no_block;
                }
            }
        }
        for (const auto& entry : content) {
            const std::string& name = entry.first;
            if (is_output(name))
                continue;
            own_kind kind;
            const bool own = std::any_of(names.begin(), names.end(), [&](const std::string& output) {
                return is_own_file(name.c_str(), output.c_str(), &kind);
            });
            EXPECT_TRUE(own) << at << "a file of another kind: " << name;
            findings.insert(left_by_killed_run(name));
        }
        torn += torn_by_run;
        if (torn_by_run && first_torn.empty())
            first_torn = at;
        if (s.after_exit) {
            ++after_exit;
            wrong_after_exit += wrong;
            damaged_after_exit += damaged;
            empty_after_exit += empty;
            truncated_after_exit += truncated;
            zeroed_after_exit += zeroed;
            left_after_exit += !wrong && !findings.empty();
            if (wrong && first_wrong_after_exit.empty())
                first_wrong_after_exit = at;
        }

        const outcome checked = run(d, {"--check"});
        const std::set<std::string> said = lines_of(checked.said);
        EXPECT_EQ(said, findings) << at;
        EXPECT_EQ(checked.status, findings.empty() ? 0 : 1) << at;
        not_new += !findings.empty();
        caught += !findings.empty() && said == findings && checked.status == 1;

        // The next run mends it all.
        const outcome next = run(d, args);
        EXPECT_EQ(next.status, 0) << at << next.said;
        EXPECT_EQ(next.said, "") << at;
        for (size_t k = 0; k < names.size(); ++k)
            EXPECT_TRUE(file_holds(d / names[k], wanted[k])) << at << names[k] << " is not its new file";
        EXPECT_EQ(count_entries(d), static_cast<int>(names.size())) << at << "debris left";
        if (HasFailure())
            return; // one state's account is enough
        there.clear();
        for (size_t k = 0; k < names.size(); ++k)
            there.insert_or_assign(names[k], held(r.files, names[k], r.end[names[k]], wanted[k].size(), damage::none));
    }

    std::printf("%s: %zu calls recorded (%d syncs), %zu metadata operations; %zu states built (of %ld "
                "considered), %ld after the exit: %ld of them with a name not holding its new file (%ld "
                "damaged: %ld empty, %ld truncated, %ld with a zeroed block), %ld with the new set and a "
                "killed run's files; %ld states where a name holds a file of the run's, damaged; %ld of the "
                "%ld states not the new set caught by --check\n",
                c.what, call_count, r.syncs, r.metadata.size(), states.size(), considered, after_exit,
                wrong_after_exit, damaged_after_exit, empty_after_exit, truncated_after_exit, zeroed_after_exit,
                left_after_exit, torn, caught, not_new);
    RecordProperty("states_built", static_cast<int>(states.size()));
    RecordProperty("states_after_exit", static_cast<int>(after_exit));
    RecordProperty("states_wrong_after_exit", static_cast<int>(wrong_after_exit));
    RecordProperty("states_damaged_after_exit", static_cast<int>(damaged_after_exit));
    RecordProperty("states_caught_by_check", static_cast<int>(caught));
    EXPECT_EQ(caught, not_new);
    if (c.sync) {
        EXPECT_EQ(wrong_after_exit, 0) << "after a run with --sync exited 0, a name does not hold its new file: "
                                       << first_wrong_after_exit;
        // Nor a killed run's file beside the new set: the clean-up is on
        // the disk too.
        EXPECT_EQ(left_after_exit, 0) << "after a run with --sync exited 0, a backup came back";
        // Nor, at any instant, a name holding a file of the run's but not
        // all of it: each file is on the disk before its name is moved
        // (only a current set's files, written by an earlier run, may be
        // damaged, until the run syncs them).
        EXPECT_EQ(torn, 0) << "a name holds a file of the run's, damaged: " << first_torn;
    } else {
        // Without --sync, what docs/guarantees.md says a cut after exit 0
        // can leave: a name whose file is empty, truncated or zeroed in a
        // block.
        EXPECT_GT(empty_after_exit, 0);
        EXPECT_GT(truncated_after_exit, 0);
        EXPECT_GT(zeroed_after_exit, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Posix, PowerCut,
                         ::testing::Values(power_cut_case{"empty", before::empty, false},
                                           power_cut_case{"stale", before::stale, false},
                                           power_cut_case{"current", before::current, false},
                                           power_cut_case{"empty_with_sync", before::empty, true},
                                           power_cut_case{"stale_with_sync", before::stale, true},
                                           power_cut_case{"current_with_sync", before::current, true}),
                         [](const auto& test) { return std::string(test.param.what); });

} // namespace
