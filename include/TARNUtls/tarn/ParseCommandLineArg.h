#pragma once
// Splits comma-separated command-line operands into single values, so that a command accepts a
// list written either as separate words or as one word with commas ("SB0,SB1" "IO3").

#include <list>
#include <string>

// Appends the values of every argument, in order, to values. 0 when every argument was well
// formed; -1 at the first one that is empty or has an empty value (leading, trailing or double
// comma), after writing "Invalid argument" with that whole argument to standard error. Values
// appended before the error stay. Spaces belong to the values.
int parseArgument(std::list<std::string>& arguments, std::list<std::string>& values);
