// SPDX-License-Identifier: MIT
// Console interrupts on Windows: Ctrl-C, Ctrl-Break, a closed console, a
// log-off or shut-down.  The handler runs in a thread of its own, so it only
// notes the event; the main thread cleans up where the run may stop
// (end_if_interrupted) and exits as Ctrl-C does.
#include "output/interrupts.h"

#include <windows.h>

namespace {

void (*clean_up_files)() = nullptr;
volatile LONG interrupted = 0;
constexpr UINT interrupted_exit = 0xC000013A; // STATUS_CONTROL_C_EXIT

BOOL WINAPI on_console_event(DWORD event)
{
    InterlockedExchange(&interrupted, 1);
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT)
        return TRUE;
    // The system ends the process when this returns: wait for the main
    // thread, which exits once it has cleaned up.
    Sleep(INFINITE);
    return TRUE;
}

} // namespace

void install_interrupt_handling(void (*clean_up)())
{
    clean_up_files = clean_up;
    SetConsoleCtrlHandler(on_console_event, TRUE);
}

// Nothing to hold: an event only raises the flag, read at the next stop.
void hold_interrupts() {}
void release_interrupts() {}

void end_if_interrupted()
{
    if (InterlockedCompareExchange(&interrupted, 0, 0) == 0)
        return;
    if (clean_up_files != nullptr)
        clean_up_files();
    ExitProcess(interrupted_exit);
}
