#pragma once
// The subcommands of tarnstat. Each reads or changes what the health status and blacklist
// libraries keep and throws CommandError when it cannot.

#include "Invocation.h"

namespace tarnstat {

void runShow(const Invocation& invocation);
void runHistory(const Invocation& invocation);
void runTimeline(const Invocation& invocation);
void runInventory(const Invocation& invocation);
void runSet(const Invocation& invocation);
void runErase(const Invocation& invocation);
void runMetrics(const Invocation& invocation);
// The metrics of a scan that could not start, written where runMetrics writes them.
void writeUnrunMetrics(const Invocation& invocation);
void runBlacklistList(const Invocation& invocation);
void runBlacklistAdd(const Invocation& invocation);
void runBlacklistRemove(const Invocation& invocation);

}  // namespace tarnstat
