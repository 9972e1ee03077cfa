/*
 * Hands the program's global pseudo-main and its command line to the framework's runner.
 */
#include "framework/Application.h"

int main(int argc, char** argv) { return fw::runProgram(thePseudoMain, argc, argv); }
