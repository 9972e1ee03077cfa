#pragma once
// Legacy component names: a lower-case word, a comma, a number and, for system boards, a
// point and a slot (cpu,5  hpci,5.1  5.0).

// Splits and range-checks a legacy name. 0, or 1 (unknown word), 2 (malformed), a component
// result code of TARNComponent.h, or INVALID_ARG_RECEIVED. number and subValue are -1 unless
// read; name (at least 5 bytes when given) receives the lower-cased word once it is known to
// be a legacy word, and is empty otherwise.
int getComponent(const char* text, char* name, int* number, int* subValue);

// 0 when the word names a system board ("cpu", "dcpu", "iobd", "hpci", "wib"), else -1.
int checkSystemComponent(const char* word);
