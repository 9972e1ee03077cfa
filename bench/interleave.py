#!/usr/bin/env python3
"""Times commands run by run in turn, for the whole-process benchmarks.

The machines these run on drift by a third within seconds, so a block of runs of one command
and then a block of another compares the drift, not the commands. Here every round runs each
command once, in an order that turns from round to round, and the time of each run (from its
start to its end, measured the same way for all) goes to WORK/NAME.times in microseconds, one
line per run. (Peak memory is not taken here: a child spawned by this process counts this
process's pages as its own until it execs.)

  interleave.py WORK ROUNDS WARMUP NAME COMMAND [NAME COMMAND ...]

COMMAND is split on blanks, as the shell would split it without quotes. A command's exit
status is not looked at: one may end non-zero by design.
"""
import os
import sys
import time


def run(argv, devnull):
    start = time.perf_counter_ns()
    pid = os.posix_spawnp(argv[0], argv, os.environ,
                          file_actions=[(os.POSIX_SPAWN_DUP2, devnull, 1),
                                        (os.POSIX_SPAWN_DUP2, devnull, 2)])
    os.waitpid(pid, 0)
    return (time.perf_counter_ns() - start) / 1000.0


def main():
    work, rounds, warmup = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    pairs = sys.argv[4:]
    names, commands = pairs[0::2], [c.split() for c in pairs[1::2]]
    devnull = os.open(os.devnull, os.O_WRONLY)
    for argv in commands:
        for _ in range(warmup):
            run(argv, devnull)
    outs = {n: open(f"{work}/{n}.times", "a") for n in names}
    for r in range(rounds):
        for i in range(len(names)):
            k = (i + r) % len(names)
            outs[names[k]].write(f"{run(commands[k], devnull):.1f}\n")
    for out in outs.values():
        out.close()


if __name__ == "__main__":
    main()
