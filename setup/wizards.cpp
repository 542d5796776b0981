// The wizards' page tables: which pages each wizard shows, in order.
#include "setup/wizards.h"

#include "setup/InstallPage.h"
#include "setup/UninstallPage.h"
#include "setup/diag.h"
#include "setup/res/resource.h"
#include "setup/sysinfo.h"

// Each table ends with an empty row that is not counted.

#define PAGE_END {NULL, NULL, 0, 0}
// Subtracts the PAGE_END row: installPages has seven rows and counts as 6. The argument must be
// the array itself, since a pointer would give a wrong size.
#define PAGE_COUNT(table) ((int)(sizeof(table) / sizeof((table)[0])) - 1)

// The extern declarations in wizards.h give these const tables external linkage; without them each
// would be local to this file.
const PageInfo installPages[] = {
    {"Welcome", textDlgProc, IDD_TEXTPAGE, 8},
    {"About Diagnostics", textDlgProc, IDD_TEXTPAGE, 9},
    {"Diagnostics", diagnosticDlgProc, IDD_DIAGNOSTICS, 0},
    {"System Information", sysInfoDlgProc, IDD_SYSINFO, 0},
    {"Install", installDlgProc, IDD_INSTALL, 0},
    {"Install Status", installStatDlgProc, IDD_INSTALLSTATUS, 0},
    PAGE_END};
// Counted here because the header declares the array without its size; a row added above PAGE_END
// is included automatically.
const int installPagesCount = PAGE_COUNT(installPages);

// Same procedures and dialogs in the same order as installPages; only titles and the first row's
// last number (11, not 8) differ.
const PageInfo reinstallPages[] = {
    {"Welcome", textDlgProc, IDD_TEXTPAGE, 11},
    {"About Diagnostics", textDlgProc, IDD_TEXTPAGE, 9},
    {"Diagnostics", diagnosticDlgProc, IDD_DIAGNOSTICS, 0},
    {"System Information", sysInfoDlgProc, IDD_SYSINFO, 0},
    {"Reinstall", installDlgProc, IDD_INSTALL, 0},
    {"Reinstall Status", installStatDlgProc, IDD_INSTALLSTATUS, 0},
    PAGE_END};
const int reinstallPagesCount = PAGE_COUNT(reinstallPages);

const PageInfo uninstallPages[] = {
    {"Uninstall", uninstallDlgProc, IDD_UNINSTALL, 0},
    PAGE_END};
const int uninstallPagesCount = PAGE_COUNT(uninstallPages);

// These rows are copies of those in the install tables, so a change there must be repeated here.
const PageInfo diagPages[] = {
    {"About Diagnostics", textDlgProc, IDD_TEXTPAGE, 9},
    {"Diagnostics", diagnosticDlgProc, IDD_DIAGNOSTICS, 0},
    PAGE_END};
const int diagPagesCount = PAGE_COUNT(diagPages);

// Shares the IDD_DIAGNOSTICS dialog with the diagnostics pages, but with nullDlgProc as its
// procedure.
const PageInfo debugPages[] = {
    {"Testing", nullDlgProc, IDD_DIAGNOSTICS, 0},
    PAGE_END};
const int debugPagesCount = PAGE_COUNT(debugPages);

