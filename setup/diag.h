// The Diagnostics page of the wizard: a page (template 110) holding two
// views of the test record board, a simple one with a status line per test
// (template 122) and a detailed one that adds the details text of a chosen
// test (template 115). Showing the page starts a test run; a software timer
// of the frame refreshes the views from the board while it lasts.
#pragma once
#include <windows.h>
#include "setup/testRun.h"

enum {
    DIAG_TIMER_ID = 1,
    DIAG_TIMER_PERIOD = 100,  // milliseconds
};

extern HWND comboDiagDialog;
extern HWND simpleDiagDialog;
extern HWND detailedDiagDialog;
extern HWND simpleDiagBeginButton;
extern HWND simpleDiagDetailsButton;
extern HWND simpleTestStatusWnd[NUM_TESTS];
// Labels of the simple diagnostics view, one per test; a test's status line
// shows a hidden one. Filled by the diagnostics page, null while it does not
// exist.
extern HWND simpleTestLabelWnd[NUM_TESTS];
extern HWND simpleAnalyzeTestButton;
extern HWND testStatusWnd[NUM_TESTS];
extern HWND detailButton[NUM_TESTS];
extern HWND beginTestButton;
extern HWND analyzeTestButton;
extern HWND detailList;
extern HWND detailTitle;
extern HWND hideDetailsButton;
// Save Report on each view (enabled with the Analyze buttons).
extern HWND simpleSaveReportButton;
extern HWND saveReportButton;
// The test whose details the detailed view shows; -1 for none.
extern int diagInfoWhichDetails;

INT_PTR CALLBACK diagnosticDlgProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK diagDlgProc(HWND view, UINT message, WPARAM wParam, LPARAM lParam);
HWND createDetailedDiagWindow(HWND parent);
HWND createSimpleDiagWindow(HWND parent);
void handleSimpleInitDialog(HWND view);
void handleDetailedInitDialog(HWND view);
void handleBeginTests(HWND view);
void updateDiagWindow();
