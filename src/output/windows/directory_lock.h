// SPDX-License-Identifier: MIT
// The output directory's lock on Windows (directory_lock.cpp), as the
// interrupt's thread and the closing of the directory let go of it;
// fs_lock_directory (file_system.h) takes it.
#ifndef DSP_INIT_TABLES_WINDOWS_DIRECTORY_LOCK_H
#define DSP_INIT_TABLES_WINDOWS_DIRECTORY_LOCK_H

// Lets go of the output directory's lock, if this process holds it, and
// removes the lock file if this process is its last holder; leaves the
// directory open, so that a call the run's thread is making meanwhile
// still names its files there.  Callable from any thread, once.
void release_directory_lock();

#endif
