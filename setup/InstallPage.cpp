// The install page, the install status page (the installation's report on screen) and the DirectX question.
#include "setup/InstallPage.h"

#include <commctrl.h>
#include <stdio.h>
#include <string.h>

#include "o/FileSpec.h"
#include "o/messageBox.h"
#include "o/staticString.h"
#include "o/winUtil.h"
#include "o/xlat.h"
#include "setup/CopyProgress.h"
#include "setup/Install.h"
#include "setup/InstallReport.h"
#include "setup/pageProtocol.h"
#include "setup/res/resource.h"
#include "setup/shellState.h"
#include "setup/windowText.h"

// Status page controls, taken when the page is created.
static HWND captionWnd;
static HWND progressWnd;
static HWND finalMessageWnd;

static INT_PTR askDirectX(HWND owner)
{
    return DialogBoxParamA(hResInstance, MAKEINTRESOURCEA(IDD_DIRECTX), owner, installDirectXProc, 0);
}

DirectXQuestionHook directXQuestionHook = askDirectX;

void resetInstallHooks()
{
    diskFreeSpaceHook = GetDiskFreeSpaceA;
    directXQuestionHook = askDirectX;
}

CopyMessageHook copyMessageHook = handleWaitingMessages;

void handleWaitingMessages()
{
    MSG m;
    while (PeekMessageA(&m, NULL, 0, 0, PM_REMOVE)) {
        if (m.message == WM_QUIT) {
            // For the message loop that runs after the installation.
            PostQuitMessage((int)m.wParam);
            return;
        }
        if (hMainWnd && IsDialogMessageA(hMainWnd, &m)) continue;
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
}

// ---- The installation on the status page ---------------------------------------
// Its boxes are owned by the window that started it (none in an unattended
// run); the status line, the bar and the closing text are the status page's
// controls, where the page exists.

namespace {

class StatusPageReport : public InstallReport {
public:
    explicit StatusPageReport(HWND owner) : owner(owner) {}

    void status(const char* text) override
    {
        if (!captionWnd) return;
        if (!IsWindowVisible(captionWnd)) ShowWindow(captionWnd, SW_SHOW);
        SetWindowTextA(captionWnd, text);
        InvalidateRect(captionWnd, nullptr, TRUE);
        UpdateWindow(captionWnd);
    }

    void progress(int percent) override
    {
        if (!progressWnd) return;
        if (!IsWindowVisible(progressWnd)) ShowWindow(progressWnd, SW_SHOW);
        SendMessageA(progressWnd, PBM_SETPOS, percent, 0);
        UpdateWindow(progressWnd);
    }

    void finalText(const char* text, int) override
    {
        if (finalMessageWnd) {
            SetWindowTextA(finalMessageWnd, text);
            ShowWindow(finalMessageWnd, SW_SHOW);
            UpdateWindow(finalMessageWnd);
        }
        if (captionWnd) ShowWindow(captionWnd, SW_HIDE);
        if (progressWnd) ShowWindow(progressWnd, SW_HIDE);
    }

    int askDirectX() override { return (int)directXQuestionHook(owner); }

    int tell(const char* text, const char* caption, unsigned flags) override
    {
        return avMessageBox(owner, text, caption, flags);
    }

    // The window's messages at most every PUMP_MS: asking for them costs
    // about as much as copying a small file, and a hundredth of a second is
    // quick enough for a click.
    void betweenPieces() override
    {
        DWORD now = GetTickCount();
        if (pumped && now - lastPump < PUMP_MS) return;
        pumped = 1;
        lastPump = now;
        copyMessageHook();
    }

private:
    enum { PUMP_MS = 10 };
    HWND owner;
    int pumped = 0;
    DWORD lastPump = 0;
};

}  // namespace

int validateDestLocation(HWND owner, const char* destDir)
{
    StatusPageReport report(owner);
    return validateDestLocation(report, destDir);
}

int validateDestDir(HWND owner, const char* destDir)
{
    StatusPageReport report(owner);
    return validateDestDir(report, destDir);
}

int validateStartFolder(HWND owner, const char* startFolder)
{
    StatusPageReport report(owner);
    return validateStartFolder(report, startFolder);
}

int performInstallation(HWND owner, char* destDir, char* startFolder)
{
    StatusPageReport report(owner);
    return performInstallation(report, destDir, startFolder);
}

// ---- The install page -------------------------------------------------------

static void fillStartFolders(HWND page)
{
    HWND combo = GetDlgItem(page, IDC_STARTFOLDER);
    SendMessageA(combo, CB_ADDSTRING, 0, (LPARAM)gameName);
    // Without a Programs folder only the game's own name is offered; Next
    // then says why no folder can be made.
    char programs[256];
    if (!readProgramsFolder(programs, 255)) return;
    char pattern[FS_WORK_BUFFER_SIZE];
    copyCut(pattern, makeFileSpec(FS_DIR, programs, FS_FILE, "*.*", 0), sizeof pattern);
    if (!pattern[0]) return;
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA(pattern, &entry);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
        if (!strcmp(entry.cFileName, ".") || !strcmp(entry.cFileName, "..")) continue;
        if (!strcmp(entry.cFileName, gameName)) continue;
        SendMessageA(combo, CB_ADDSTRING, 0, (LPARAM)entry.cFileName);
    } while (FindNextFileA(search, &entry));
    FindClose(search);
}

// The source line of the install and status pages: hidden for a CD; for a
// demo that stays where it is, its place (demoFormat, translated, takes the
// folder) instead of the destination controls. The install page shows the
// line in the room of the controls it hides.
static void showSourceLine(HWND page, int cd, const char* demoFormat, int showDemoLine)
{
    char line[1024];
    if (cd) {
        snprintf(line, sizeof line, "Installing from: %s", srcDir);
        SetDlgItemTextA(page, IDC_SOURCELINE, line);
        ShowWindow(GetDlgItem(page, IDC_SOURCELINE), SW_HIDE);
    } else {
        xlat_snprintf(line, sizeof line, demoFormat, srcDir);
        SetDlgItemTextA(page, IDC_SOURCELINE, line);
        if (showDemoLine) ShowWindow(GetDlgItem(page, IDC_SOURCELINE), SW_SHOW);
        static const int hidden[] = {IDC_DESTDIR, IDC_BROWSE, IDC_DESTLABEL, IDC_MINIMAL, IDC_MAXIMAL, IDC_SIZEGROUP};
        for (int id : hidden) ShowWindow(GetDlgItem(page, id), SW_HIDE);
    }
}

// A control's whole text in a kMalloc buffer.
static char* dialogText(HWND page, int id)
{
    std::string text = windowText(GetDlgItem(page, id));
    char* copy = (char*)kMalloc(text.size() + 1);
    if (copy) memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

// The checks of Next (and of an unattended installation, without a page).
int acceptInstallChoice(HWND page)
{
    if (installDestDir) {
        if (!validateDestLocation(page, installDestDir)) return 0;
        char dest[FS_WORK_BUFFER_SIZE];
        gameDestination(installDestDir, dest, sizeof dest);
        if (strcmp(dest, installDestDir)) {
            char* copy = (char*)kMalloc(strlen(dest) + 1);
            if (!copy) return 0;
            strcpy(copy, dest);
            kFree(installDestDir);
            installDestDir = copy;
            if (page) SetDlgItemTextA(page, IDC_DESTDIR, installDestDir);
        }
    }
    return validateDestDir(page, installDestDir) && validateStartFolder(page, installDestStartFolder);
}

INT_PTR CALLBACK installDlgProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        fillStartFolders(page);
        CheckRadioButton(page, IDC_MINIMAL, IDC_MAXIMAL, IDC_MINIMAL);
        SetDlgItemTextA(page, IDC_DESTDIR, installDir);
        SetDlgItemTextA(page, IDC_STARTFOLDER, installGroup);
        ShowWindow(GetDlgItem(page, IDC_SPACENOTE), SW_HIDE);
        showSourceLine(page, sourceIsCD(), XLAT("DEMO VERSION will remain in place at\n  %s"), 1);
        return TRUE;
    case WM_SHOWWINDOW:
        if (wParam) {
            HWND dest = GetDlgItem(page, IDC_DESTDIR);
            // A demo that stays in place hides the destination field. The
            // page itself is not visible yet: look at the field's own style.
            int shown = dest && (GetWindowLongA(dest, GWL_STYLE) & WS_VISIBLE);
            HWND focus = IsWindowEnabled(dest) && shown ? dest : GetDlgItem(page, IDC_STARTFOLDER);
            SetFocus(focus);
            if (focus == dest)
                SendMessageA(focus, EM_SETSEL, 0, -1);
            else
                SendMessageA(focus, CB_SETEDITSEL, 0, MAKELPARAM(0, -1));
        }
        return TRUE;
    case WM_COMMAND:
        if (!lParam) return FALSE;
        if (LOWORD(wParam) == IDC_BROWSE) {
            char chosen[260] = "";
            if (utilQueryDirectory(XLAT("Install where?"), chosen, sizeof chosen, page)) {
                chosen[259] = 0;
                // The game goes into a folder of its own in the chosen one.
                char dest[FS_WORK_BUFFER_SIZE];
                browsedDestination(chosen, dest, sizeof dest);
                SetDlgItemTextA(page, IDC_DESTDIR, dest);
            }
        } else if (LOWORD(wParam) == IDC_NOFOLDER && HIWORD(wParam) == 0) {
            int checked = SendMessageA((HWND)lParam, BM_GETCHECK, 0, 0) == BST_CHECKED;
            EnableWindow(GetDlgItem(page, IDC_STARTFOLDER), !checked);
        }
        return FALSE;
    case WM_PAGE_NEXT: {
        int cd = sourceIsCD();
        kFree(installDestDir);
        installDestDir = nullptr;
        doMaximalInstall = 0;
        if (cd)
            installDestDir = dialogText(page, IDC_DESTDIR);
        else
            doMaximalInstall = 1;
        kFree(installDestStartFolder);
        installDestStartFolder = nullptr;
        if (IsDlgButtonChecked(page, IDC_NOFOLDER) != BST_CHECKED) {
            installDestStartFolder = dialogText(page, IDC_STARTFOLDER);
            // An empty folder text is no start-menu folder.
            if (installDestStartFolder && !installDestStartFolder[0]) {
                kFree(installDestStartFolder);
                installDestStartFolder = nullptr;
            }
        }
        if (IsDlgButtonChecked(page, IDC_MAXIMAL) == BST_CHECKED) doMaximalInstall = 1;
        SetWindowLongPtrA(page, DWLP_MSGRESULT, acceptInstallChoice(page) ? 0 : 1);
        return TRUE;
    }
    }
    return FALSE;
}

// ---- The install status page ----------------------------------------------

INT_PTR CALLBACK installStatDlgProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG: {
        SetDlgItemTextA(page, IDC_DESTDIR, installDir);
        SetDlgItemTextA(page, IDC_STARTFOLDER, installGroup);
        showSourceLine(page, sourceIsCD(), XLAT("DEMO VERSION will remain in place at %s"), 0);
        captionWnd = GetDlgItem(page, IDC_STAGECAPTION);
        progressWnd = GetDlgItem(page, IDC_PROGRESS);
        finalMessageWnd = GetDlgItem(page, IDC_FINALMESSAGE);
        ShowWindow(captionWnd, SW_HIDE);
        ShowWindow(progressWnd, SW_HIDE);
        ShowWindow(finalMessageWnd, SW_HIDE);
        return TRUE;
    }
    case WM_SHOWWINDOW:
        if (wParam) UpdateWindow(page);
        return TRUE;
    case WM_PAGE_SHOWN: {
        char summary[1024];
        xlat_snprintf(summary, sizeof summary, XLAT("Installing to: %s\n\nStart Folder: %s\n"),
                      installDestDir ? installDestDir : XLAT("Current location"),
                      installDestStartFolder ? installDestStartFolder : XLAT("none"));
        // A reinstall elsewhere says before it starts that the earlier copy goes.
        char earlierFull[MAX_PATH];
        if (earlierInstallationElsewhere(installDestDir ? installDestDir : srcDir, earlierFull, sizeof earlierFull)) {
            char note[512];
            xlat_snprintf(note, sizeof note,
                          XLAT("\nThe earlier installation in %s is removed once this one is complete.\n"),
                          earlierFull);
            strncat(summary, note, sizeof summary - strlen(summary) - 1);
        }
        SetDlgItemTextA(page, IDC_INSTALLSUMMARY, summary);
        UpdateWindow(page);
        PostMessageA(page, WM_INSTALL_START, 0, 0);
        SetWindowLongPtrA(page, DWLP_MSGRESULT, PAGE_NO_BACK | PAGE_NO_NEXT);
        return TRUE;
    }
    case WM_INSTALL_START:
        if (performInstallation(page, installDestDir, installDestStartFolder))
            PostMessageA(hMainWnd, WM_PAGE_ENABLENEXT, 1, 0);
        else if (copyStopRequested()) {
            // The player confirmed Quit during the copy: the installation
            // has stopped and taken away what it wrote; the player learns
            // what is left, and the wizard ends.
            avMessageBox(hMainWnd, installFailureText, strings[17],
                         MB_OK | (installFailureLeftFiles() ? MB_ICONWARNING : MB_ICONINFORMATION));
            PostMessageA(hMainWnd, WM_PAGE_QUIT, 0, 0);
        }
        else
            PostMessageA(hMainWnd, WM_PAGE_ENABLEBACK, 1, 0);
        return TRUE;
    }
    return FALSE;
}

INT_PTR CALLBACK installDirectXProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG: {
        char text[2048];
        copyCut(text,
                XLAT("Aerovale requires Microsoft's DirectX to run in fullscreen mode. Clicking \"Install DirectX\" "
                     "below will install DirectX onto your computer.\n\n"),
                sizeof text);
        strncat(text,
                XLAT("The installation may overwrite your current video drivers. If you know you already have "
                     "DirectX installed and want to keep your current video drivers, click \"Skip DirectX\" "
                     "below.\n"),
                sizeof text - strlen(text) - 1);
        SetDlgItemTextA(dialog, IDC_DX_TEXT, text);
        // Enter keeps the current video drivers: Skip has the focus and is
        // the default button.
        SetFocus(GetDlgItem(dialog, IDC_DX_SKIP));
        return FALSE;
    }
    case WM_COMMAND:
        if (!lParam) return FALSE;
        if (LOWORD(wParam) == IDC_DX_INSTALL) {
            EndDialog(dialog, 1);
            return TRUE;
        }
        if (LOWORD(wParam) == IDC_DX_SKIP) {
            EndDialog(dialog, 0);
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}
