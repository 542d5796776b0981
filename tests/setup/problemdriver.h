// Drives the modal problem dialog of the result analysis from inside its
// own message loop: the dialog-box hook opens the real dialog, a timer of
// the dialog then reads its texts, presses its buttons and closes it.
#pragma once
#include <windows.h>
#include <string>
#include <vector>
#include "setup/Analyze.h"
#include "setup/dialog.h"
#include "setup/windowText.h"
#include "setup/res/resource.h"

namespace problemdriver {

// What one dialog showed: the three texts after opening and after each
// press of `presses`, whether the navigation buttons were visible, and the
// result string it was opened with.
struct Shown {
    int opened = 0;
    std::string resultString;
    bool prevVisible = false, nextVisible = false;
    std::vector<std::string> problem, analysis, solution;
};

inline Shown shown;
inline std::vector<int> presses;  // control ids pressed in turn, then OK

inline void record(HWND dialog)
{
    shown.problem.push_back(windowText(GetDlgItem(dialog, IDC_P_PROBLEM)));
    shown.analysis.push_back(windowText(GetDlgItem(dialog, IDC_P_ANALYSIS)));
    shown.solution.push_back(windowText(GetDlgItem(dialog, IDC_P_SOLUTION)));
}

enum { DRIVE_TIMER = 77 };

inline INT_PTR CALLBACK drivingProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        ProblemDialogState* state = (ProblemDialogState*)lParam;
        shown.resultString = state ? state->resultString : "";
        INT_PTR r = ProblemDlgProc(dialog, message, wParam, lParam);
        SetTimer(dialog, DRIVE_TIMER, 1, NULL);
        return r;
    }
    if (message == WM_TIMER && wParam == DRIVE_TIMER) {
        // The modal loop shows the dialog once it first runs idle.
        if (!IsWindowVisible(dialog)) return TRUE;
        KillTimer(dialog, DRIVE_TIMER);
        shown.prevVisible = (GetWindowLongA(GetDlgItem(dialog, IDC_P_PREV), GWL_STYLE) & WS_VISIBLE) != 0;
        shown.nextVisible = (GetWindowLongA(GetDlgItem(dialog, IDC_P_NEXT), GWL_STYLE) & WS_VISIBLE) != 0;
        record(dialog);
        for (int id : presses) {
            SendMessageA(GetDlgItem(dialog, id), BM_CLICK, 0, 0);
            record(dialog);
        }
        SendMessageA(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
        return TRUE;
    }
    return ProblemDlgProc(dialog, message, wParam, lParam);
}

inline INT_PTR WINAPI openDriven(HINSTANCE module, LPCSTR name, HWND owner, DLGPROC proc, LPARAM param)
{
    if ((int)(INT_PTR)name != IDD_PROBLEM || proc != ProblemDlgProc) return -1;
    shown.opened++;
    return DialogBoxParamA(module, name, owner, drivingProc, param);
}

// Installs the driver for the next dialogs; the previous hook comes back
// when the object goes.
class Driver {
public:
    explicit Driver(std::vector<int> buttons = {}) : previous(dialogBoxHook)
    {
        shown = Shown();
        presses = buttons;
        dialogBoxHook = openDriven;
    }
    ~Driver() { dialogBoxHook = previous; }

private:
    DialogBoxHook previous;
};

}  // namespace problemdriver
