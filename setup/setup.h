// Start-up: the program's entry point (WinMain, declared by <windows.h>).
// It works out where setup runs from, its language and mode, picks the
// wizard's page table (setup/wizards) and hands it to the frame
// (setup/dialog); the state it works out is in setup/shellState.
#pragma once
