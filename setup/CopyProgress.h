// The copy step of the installation as the player sees it: its share of the
// progress bar filled by the bytes copied, files copied in pieces with the
// window's messages handled between files and between pieces (the window
// keeps answering), and a stop that the player asks for with Quit, which
// takes effect after the current piece.
#pragma once
#include <windows.h>

enum { COPY_PIECE_SIZE = 1 << 20 };

// A pass over the copy lists that only adds up the sizes of the files they
// would copy (nothing is copied, nothing shown): copyMeasureBegin, the
// lists with copyMeasure for each file, then copyProgressBegin.
void copyMeasureBegin();
int copyMeasuring();
// Adds the size of one source file (a missing one counts 0); 1.
int copyMeasure(const char* from);
// The copy proper: the bar goes from fromPercent to toPercent as the bytes
// that the measure counted are copied.
void copyProgressBegin(int fromPercent, int toPercent);
void copyProgressEnd();

// Copies one file, overwriting an existing one, in pieces of
// COPY_PIECE_SIZE bytes. 1 when copied; 0 when it failed or was stopped
// (copyStopRequested then tells which); a target written part way is
// deleted again. *copied (when given) receives the file's size.
int copyFileInPieces(const char* from, const char* to, unsigned long long* copied = nullptr);

// Whether a copy is running (between copyProgressBegin and End).
int copyInProgress();
// The player confirmed Quit during the copy: the copy stops after its
// current piece, and the installation fails.
void copyRequestStop();
int copyStopRequested();
