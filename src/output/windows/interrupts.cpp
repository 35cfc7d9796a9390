// SPDX-License-Identifier: MIT
// Console interrupts on Windows: Ctrl-C, Ctrl-Break, a closed console, a
// log-off or shut-down.  The handler runs in a thread of its own, while the
// run's thread goes on: it takes the lock the run's thread holds from
// hold_interrupts() to release_interrupts(), so an interrupt then waits for
// the release; once it has the lock it cleans up, lets go of the output
// directory's lock (removing its lock file) and ends the process as Ctrl-C
// does.  A second event, in another thread, waits on the same lock
// until the process ends: the run ends once.
#include "output/interrupts.h"

#include <windows.h>

#include "directory_lock.h"

namespace {

void (*clean_up_files)() = nullptr;
CRITICAL_SECTION held;
[[maybe_unused]] const bool held_ready = (InitializeCriticalSection(&held), true);
constexpr UINT interrupted_exit = 0xC000013A; // STATUS_CONTROL_C_EXIT

BOOL WINAPI on_console_event(DWORD)
{
    EnterCriticalSection(&held);
    if (clean_up_files != nullptr)
        clean_up_files();
    release_directory_lock();
    // Ended without the C library's exit handlers, which the run's thread,
    // stopped anywhere, may hold locks of.
    TerminateProcess(GetCurrentProcess(), interrupted_exit);
    return TRUE;
}

} // namespace

void install_interrupt_handling(void (*clean_up)())
{
    clean_up_files = clean_up;
    SetConsoleCtrlHandler(on_console_event, TRUE);
}

void hold_interrupts() { EnterCriticalSection(&held); }

void release_interrupts() { LeaveCriticalSection(&held); }
