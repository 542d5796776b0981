// The packagers' .kpak archive tool: creates an archive from a folder, lists
// one, and extracts one into a folder. The program (kpak.cpp) and the tests
// run the same entry point.
#pragma once
#include <stdio.h>

// Runs one command line (argv[0] is the program name); messages go to out
// and err. Returns the exit status: 0 done, 1 failed, 2 bad command line.
int kpakMain(int argc, char** argv, FILE* out, FILE* err);
