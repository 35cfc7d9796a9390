// SPDX-License-Identifier: MIT
// Times two commands as whole processes, alternately A B A B ..., and prints
// the median wall-clock time of each and the median of the per-pair ratio
// A/B.  Output of both commands is discarded.  With --prepare, a command run
// before each timed one, untimed, gives both the same starting state (an
// empty folder, or stale files), with $1 the folder to prepare: a and b, the
// folders each command runs in, so that their runs see the same state.
// Usage: paired_timing [--prepare <command>] <pairs> <command A> <command B>
//        (commands run by /bin/sh; A runs in ./a, B in ./b with --prepare)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs command by /bin/sh with argument folder ($1) and its output
// discarded; whether it succeeded.
bool run(const char* command, const char* folder)
{
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execl("/bin/sh", "sh", "-c", command, "sh", folder, nullptr);
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

const char* prepare = nullptr;

// Wall-clock seconds of one run of command, after the untimed prepare for
// its folder; negative if either failed.
double time_once(const char* command, const char* folder)
{
    if (prepare && !run(prepare, folder))
        return -1.0;
    const auto start = std::chrono::steady_clock::now();
    const bool ok = run(command, folder);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return ok ? took.count() : -1.0;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 6 && std::strcmp(argv[1], "--prepare") == 0) {
        prepare = argv[2];
        argc -= 2;
        argv += 2;
    }
    const int pairs = argc == 4 ? std::atoi(argv[1]) : 0;
    if (pairs < 1) {
        std::fprintf(stderr, "usage: paired_timing [--prepare <command>] <pairs> <command A> <command B>\n");
        return 2;
    }
    std::vector<double> a, b, ratio;
    time_once(argv[2], "a"); // warm-up, not counted
    time_once(argv[3], "b");
    for (int k = 0; k < pairs; ++k) {
        const double ta = time_once(argv[2], "a");
        const double tb = time_once(argv[3], "b");
        if (ta < 0 || tb < 0) {
            std::fprintf(stderr, "paired_timing: a command failed\n");
            return 1;
        }
        a.push_back(ta);
        b.push_back(tb);
        ratio.push_back(ta / tb);
    }
    std::printf("A median %.2f ms, B median %.2f ms, A/B median ratio %.3f (%d pairs)\n",
                median(a) * 1e3, median(b) * 1e3, median(ratio), pairs);
    return 0;
}
