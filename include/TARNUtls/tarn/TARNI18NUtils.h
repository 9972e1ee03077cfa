#pragma once
// Helpers for commands that print localized text in columns. Both follow the process's current
// locale (its character encoding and character widths).

#include <string>

// 0 and wide set to text converted from the locale's multibyte encoding; otherwise wide is
// untouched and the result is EINVAL (empty text), ENOENT (text beginning with a zero byte),
// the conversion's error number (EILSEQ for an invalid sequence) or MEM_ALLOC_FAILED.
int convertToWString(std::string text, std::wstring& wide);

// 0 and width set to the display columns of text; -1 (width -1) when text holds a character
// that cannot be displayed, such as a tab; otherwise a result of convertToWString, width
// untouched.
int getWideWidth(const std::string& text, int& width);
