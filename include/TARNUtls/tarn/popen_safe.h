#pragma once
// popen, pclose and system for multi-threaded programs: a child started for one stream does
// not inherit the pipe ends of the other streams opened here, only the calling thread is
// duplicated by the fork, and the _opt_ variants run a program from an absolute path without
// a shell. The command line of an _opt_ variant is split at spaces, tabs and newlines, with no
// quoting; its first word is the program.
//
// mode: only the first character counts; "r" reads the child's standard output, anything else
// writes its standard input.

#include <stdio.h>
#include <sys/types.h>

extern "C" {

// A stream to or from "/bin/sh -c command"; NULL on failure (nothing is left open).
FILE* popen_safe(const char* command, const char* mode);
// A stream to or from the program named at the start of commandLine, which must begin with
// "/"; NULL on failure.
FILE* popen_opt_safe(const char* commandLine, const char* mode);
// The child's process ID for a stream of the two functions above; 0 for any other stream.
pid_t popen_getpid(FILE* stream);
// Closes such a stream and returns the child's wait status; -1 (the stream left open) for a
// stream not opened by this family, or -1 when the wait fails.
int pclose_safe(FILE* stream);
// Runs command through "/bin/sh" and returns its wait status, or -1. A null command asks
// whether the shell can be run by the caller (1 or 0).
int system_safe(const char* command);
// Runs the program named at the start of commandLine (beginning with "/") without a shell;
// its wait status, or -1.
int system_opt_safe(const char* commandLine);

}  // extern "C"
