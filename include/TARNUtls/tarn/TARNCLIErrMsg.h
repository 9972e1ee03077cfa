#pragma once
// Exit codes shared by the platform's management commands, and their messages.

// The exit code for an operating-system error number.
int getTARNCLIErrCode(int errorNumber);

// The message of an exit code, translated through the text domain "VLMR_ESTARN_LIB". The text
// belongs to the catalogue; the caller does not free it. The message of code 8 ends in a blank
// after which the caller appends its internal code.
const char* getTARNCLIErrMsg(int exitCode);
