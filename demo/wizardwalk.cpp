// wizardwalk: walks a running setup.exe through its wizard from outside, the
// way a player would, page by page. Used by the run command (which takes a
// screenshot of every page) and by the end-to-end tests.
//
//   wizardwalk [--shots] [--dest DIR] [--folder NAME | --nofolder] [--maximal]
//              [--finish first|second|cancel] [--directx install|skip]
//              [--answer yes|no|ok|cancel] [--timeout SECONDS] [--start CMDLINE]
//              [--follow]
//
// --start    starts setup with that command line (else it waits for a
//            setup window that is already there)
// --shots    before leaving each page, and for each dialog, print
//            "SHOT <name>" and wait for a line on standard input (the caller
//            takes its screenshot); the name is made of the page's title or
//            the dialog's caption. A page or dialog is photographed once.
// --follow   once setup has ended, answer the dialogs of the programs it
//            started (the temporary uninstaller copy) until they end too.
// With --shots the walk also shows the states a player meets between the
// pages: the install page's message for a destination that is not a full
// path (an error box), the detailed diagnostics view and the analysis's
// problem dialog, and the Install Status page while it copies (setup is
// held still while that is photographed). The finish dialog's picture is
// named "Finish"; pictures of dialogs that share a caption get numbers.
// It prints "PAGE <caption>" for each wizard page and "DIALOG <caption>:
// <text>" for each dialog or message box, answers them as told, and ends
// with "DONE exit=<setup's exit code>" when setup's windows are gone,
// "TIMEOUT" (exit status 2), or "GAVE UP" (exit status 4) when a page stays
// after Next was pressed on it kMaxTries times. A setup that it started is
// ended when it gives up. A walk that met a failure (the finish dialog's
// form for a failed installation, or one of setup's own failure texts in a
// box: "could not be removed completely" and the like, in any language)
// ends with "FAILED <what>" after its DONE line and exit status 5.
#include <windows.h>
#include <commctrl.h>
#include <tlhelp32.h>
#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <set>
#include <string>
#include <vector>
#include "setup/windowText.h"

namespace {

struct Options {
    bool shots = false;
    std::string dest, folder;
    bool noFolder = false, maximal = false;
    int finishButton = 1095;
    int directxButton = 1122;
    std::string answer = "yes";
    std::string start;  // command line of a setup.exe to start and walk
    int timeout = 120;
    bool follow = false;
    bool quitInTests = false;  // quit (as Alt+F4 does) while the diagnostics run
} opt;

// How often Next is pressed on a page that stays before the walk gives up.
const int kMaxTries = 5;

const char* kMainClass = "AerovaleSetupWindow";
const char* kSlideClass = "AVSlideShowWnd";

void flat(std::string& s)
{
    for (char& c : s)
        if (c == '\r' || c == '\n' || c == '\t') c = ' ';
}

// The plain letters for an accented letter of code page 1252 (the German
// and Portuguese titles), or null.
static const char* plainLetters(unsigned char c)
{
    static const struct {
        unsigned char c;
        const char* plain;
    } table[] = {
        {0xC4, "Ae"}, {0xD6, "Oe"}, {0xDC, "Ue"}, {0xE4, "ae"}, {0xF6, "oe"}, {0xFC, "ue"}, {0xDF, "ss"},
        {0xC0, "A"},  {0xC1, "A"},  {0xC2, "A"},  {0xC3, "A"},  {0xC7, "C"},  {0xC9, "E"},  {0xCA, "E"},
        {0xCD, "I"},  {0xD3, "O"},  {0xD4, "O"},  {0xD5, "O"},  {0xDA, "U"},  {0xE0, "a"},  {0xE1, "a"},
        {0xE2, "a"},  {0xE3, "a"},  {0xE7, "c"},  {0xE9, "e"},  {0xEA, "e"},  {0xED, "i"},  {0xF3, "o"},
        {0xF4, "o"},  {0xF5, "o"},  {0xFA, "u"},
    };
    for (const auto& t : table)
        if (t.c == c) return t.plain;
    return nullptr;
}

// A screenshot name made of a page title or dialog caption: letters and
// digits (accented ones written plainly), everything else one '-';
// `fallback` when nothing is left.
std::string shotName(const std::string& title, const char* fallback)
{
    std::string name;
    for (unsigned char c : title) {
        if (isalnum(c) && c < 0x80)
            name += (char)c;
        else if (plainLetters(c))
            name += plainLetters(c);
        else if (!name.empty() && name.back() != '-')
            name += '-';
        if (name.size() >= 48) break;
    }
    while (!name.empty() && name.back() == '-') name.pop_back();
    return name.empty() ? fallback : name;
}

// Setup's own texts that say that something failed (numbered texts of its
// language libraries), in the three languages, read from the libraries next
// to the program that the walk starts.
std::vector<std::string> failureTexts;

void loadFailureTexts(const std::string& commandLine)
{
    std::string program = commandLine;
    if (!program.empty() && program[0] == '"') program = program.substr(1, program.find('"', 1) - 1);
    else program = program.substr(0, program.find(' '));
    size_t slash = program.find_last_of("\\/");
    std::string dir = slash == std::string::npos ? "" : program.substr(0, slash + 1);
    // Pictures that cannot be loaded, removal left incomplete, an error that
    // ends setup, Windows versions and systems it refuses.
    static const int ids[] = {6, 13, 18, 23, 24};
    for (const char* lib : {"avenglishres.dll", "avgermanres.dll", "avportugueseres.dll"}) {
        HMODULE m = LoadLibraryExA((dir + lib).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        if (!m) continue;
        for (int id : ids) {
            char text[1024];
            int n = LoadStringA(m, id, text, sizeof text);
            if (n > 0) {
                std::string t(text, n);
                flat(t);
                failureTexts.push_back(t);
            }
        }
        FreeLibrary(m);
    }
}

// What failed, as the walk's last line says it; empty while nothing did.
std::string failure;

// A name for a dialog's picture that no earlier picture of the walk has:
// a second dialog with the same caption gets "-2", and so on.
std::string uniqueName(const std::string& name)
{
    static std::set<std::string> used;
    std::string unique = name;
    for (int n = 2; !used.insert(unique).second; n++) unique = name + "-" + std::to_string(n);
    return unique;
}

// The page's title in the main window's caption ("Aerovale Setup:" and the
// title, in every language).
std::string pageTitle(const std::string& caption)
{
    size_t colon = caption.find(':');
    return colon == std::string::npos ? caption : caption.substr(colon + 1);
}

void shot(const std::string& name)
{
    if (!opt.shots) return;
    printf("SHOT %s\n", name.c_str());
    fflush(stdout);
    char line[256];
    if (!fgets(line, sizeof line, stdin)) opt.shots = false;
    Sleep(100);
}

struct MainSearch {
    DWORD pid;  // 0: any process
    HWND found;
};

BOOL CALLBACK findMainProc(HWND w, LPARAM p)
{
    MainSearch* s = (MainSearch*)p;
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    if (s->pid && pid != s->pid) return TRUE;
    std::string c = windowClass(w);
    if (c == kMainClass) s->found = w;
    else if (c == kSlideClass) s->found = FindWindowExA(w, nullptr, kMainClass, nullptr);
    return s->found ? FALSE : TRUE;
}

// The wizard's main window (inside the backdrop when there is one); only
// one of process `pid` when it is given, so that windows of other programs
// with the same class (tests of the frame) are left alone.
HWND findMain(DWORD pid = 0)
{
    MainSearch s = {pid, nullptr};
    EnumWindows(findMainProc, (LPARAM)&s);
    return s.found;
}

struct DialogSearch {
    DWORD pid;
    HWND found;
};

BOOL CALLBACK findDialogProc(HWND w, LPARAM p)
{
    DialogSearch* s = (DialogSearch*)p;
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    if (pid == s->pid && IsWindowVisible(w) && windowClass(w) == "#32770") {
        s->found = w;
        return FALSE;
    }
    return TRUE;
}

// A visible top-level dialog (message box, finish dialog, DirectX question)
// of setup's process.
HWND findDialog(DWORD pid)
{
    DialogSearch s = {pid, nullptr};
    EnumWindows(findDialogProc, (LPARAM)&s);
    return s.found;
}

std::vector<HWND> children(HWND parent)
{
    std::vector<HWND> v;
    for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) v.push_back(c);
    return v;
}

BOOL CALLBACK findRunningProc(HWND w, LPARAM p)
{
    // The Analyze buttons of the diagnostics views (1079 simple, 1048
    // detailed) stay disabled while a run lasts, whatever the language.
    int id = GetDlgCtrlID(w);
    if ((id == 1079 || id == 1048) && windowClass(w) == "Button" && IsWindowVisible(w) && !IsWindowEnabled(w)) {
        *(bool*)p = true;
        return FALSE;
    }
    return TRUE;
}

// Whether a page is still running its tests: leaving it would cancel them.
bool testsRunning(HWND page)
{
    bool running = false;
    if (page) EnumChildWindows(page, findRunningProc, (LPARAM)&running);
    return running;
}

// The wizard's Next button, in any language: Back and Next stand side by
// side under the pages, Next on the right (Quit stands alone under the
// picture).
HWND nextButton(HWND main)
{
    std::vector<std::pair<RECT, HWND>> buttons;
    for (HWND c : children(main)) {
        if (windowClass(c) != "Button" || !IsWindowVisible(c)) continue;
        RECT r;
        GetWindowRect(c, &r);
        buttons.push_back({r, c});
    }
    HWND best = nullptr;
    LONG bestLeft = 0;
    for (auto& a : buttons)
        for (auto& b : buttons)
            if (a.second != b.second && a.first.top == b.first.top && a.first.left > b.first.left &&
                (!best || a.first.left > bestLeft)) {
                best = a.second;
                bestLeft = a.first.left;
            }
    return best;
}

// The Back button: the one beside Next, on its left.
HWND backButton(HWND main, HWND next)
{
    if (!next) return nullptr;
    RECT n;
    GetWindowRect(next, &n);
    for (HWND c : children(main)) {
        if (c == next || windowClass(c) != "Button" || !IsWindowVisible(c)) continue;
        RECT r;
        GetWindowRect(c, &r);
        if (r.top == n.top && r.left < n.left) return c;
    }
    return nullptr;
}

void click(HWND button)
{
    PostMessageA(button, BM_CLICK, 0, 0);
}

// The visible page inside the wizard's tab control.
HWND currentPage(HWND main)
{
    HWND tab = GetDlgItem(main, 500);
    if (!tab) return nullptr;
    for (HWND c : children(tab))
        if (IsWindowVisible(c) && windowClass(c) == "#32770") return c;
    return nullptr;
}

void answerDialog(HWND dlg)
{
    std::string caption = windowText(dlg), body;
    for (HWND c : children(dlg))
        if (windowClass(c) == "Static") {
            std::string t = windowText(c);
            if (!t.empty()) body += (body.empty() ? "" : " | ") + t;
        }
    std::string line = caption + ": " + body;
    flat(line);
    printf("DIALOG %s\n", line.c_str());
    fflush(stdout);
    // The same dialog again (a page that refuses Next with a message) is
    // photographed once.
    static std::set<std::string> photographed;
    bool finish = GetDlgItem(dlg, 1095) != nullptr;
    if (photographed.insert(line).second) {
        std::string name = finish ? "Finish" : shotName(caption, "dialog");
        if (!finish && GetDlgItem(dlg, IDYES)) name += "-Question";
        shot(uniqueName(name));
    }
    // The finish dialog after a failed installation hides its second
    // button (Play Now / I'll reboot later).
    if (failure.empty() && finish && !IsWindowVisible(GetDlgItem(dlg, 1094)))
        failure = "the finish dialog reports a failed installation: " + line;
    for (const std::string& t : failureTexts)
        if (failure.empty() && line.find(t) != std::string::npos) failure = line;
    HWND target = nullptr;
    if (GetDlgItem(dlg, 1095)) target = GetDlgItem(dlg, opt.finishButton);       // finish dialog
    else if (GetDlgItem(dlg, 1121)) target = GetDlgItem(dlg, opt.directxButton); // DirectX question
    else {
        int id = opt.answer == "no" ? IDNO : opt.answer == "cancel" ? IDCANCEL : opt.answer == "ok" ? IDOK : IDYES;
        target = GetDlgItem(dlg, id);
        if (!target) target = GetDlgItem(dlg, IDOK);
        if (!target) target = GetDlgItem(dlg, IDYES);
    }
    if (target) click(target);
    else PostMessageA(dlg, WM_CLOSE, 0, 0);
}

void fillInstallPage(HWND page)
{
    HWND dest = GetDlgItem(page, 1000);
    if (!opt.dest.empty() && dest && IsWindowVisible(dest)) SendMessageA(dest, WM_SETTEXT, 0, (LPARAM)opt.dest.c_str());
    HWND folder = GetDlgItem(page, 1009);
    if (!opt.folder.empty() && folder) {
        HWND edit = FindWindowExA(folder, nullptr, "Edit", nullptr);
        SendMessageA(edit ? edit : folder, WM_SETTEXT, 0, (LPARAM)opt.folder.c_str());
    }
    if (opt.noFolder && GetDlgItem(page, 1011)) {
        SendMessageA(GetDlgItem(page, 1011), BM_SETCHECK, BST_CHECKED, 0);
        SendMessageA(page, WM_COMMAND, MAKEWPARAM(1011, BN_CLICKED), (LPARAM)GetDlgItem(page, 1011));
    }
    if (opt.maximal && GetDlgItem(page, 1087)) {
        SendMessageA(GetDlgItem(page, 1085), BM_SETCHECK, BST_UNCHECKED, 0);
        SendMessageA(GetDlgItem(page, 1087), BM_SETCHECK, BST_CHECKED, 0);
    }
}

// The processes that process `parent` started, still running or not.
std::vector<DWORD> childrenOf(DWORD parent)
{
    std::vector<DWORD> v;
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snap == INVALID_HANDLE_VALUE) return v;
    PROCESSENTRY32 e;
    e.dwSize = sizeof e;
    for (BOOL more = Process32First(snap, &e); more; more = Process32Next(snap, &e))
        if (e.th32ParentProcessID == parent && e.th32ProcessID != GetCurrentProcessId()) v.push_back(e.th32ProcessID);
    CloseHandle(snap);
    return v;
}

// Answers the dialogs of the programs that setup started until they have
// ended; false when the walk's time ran out first.
template <typename Expired>
bool followChildren(DWORD parent, Expired expired)
{
    for (DWORD child : childrenOf(parent)) {
        HANDLE h = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, child);
        if (!h) continue;
        printf("FOLLOW process %lu started by setup\n", child);
        fflush(stdout);
        while (WaitForSingleObject(h, 0) == WAIT_TIMEOUT) {
            if (expired()) {
                CloseHandle(h);
                return false;
            }
            if (HWND dlg = findDialog(child)) {
                answerDialog(dlg);
                for (int i = 0; i < 100 && IsWindow(dlg) && IsWindowVisible(dlg); i++) Sleep(50);
            }
            Sleep(100);
        }
        DWORD code = 0;
        GetExitCodeProcess(h, &code);
        printf("FOLLOWED process %lu: exit=%lu\n", child, code);
        fflush(stdout);
        CloseHandle(h);
    }
    return true;
}

struct ControlSearch {
    int id;
    HWND found;
};

BOOL CALLBACK findControlProc(HWND w, LPARAM p)
{
    ControlSearch* s = (ControlSearch*)p;
    if (GetDlgCtrlID(w) == s->id && IsWindowVisible(w)) {
        s->found = w;
        return FALSE;
    }
    return TRUE;
}

// A visible control with that id anywhere inside a page (the diagnostics
// page holds its two views as child dialogs).
HWND findControl(HWND page, int id)
{
    ControlSearch s = {id, nullptr};
    if (page) EnumChildWindows(page, findControlProc, (LPARAM)&s);
    return s.found;
}

// Holds every thread of a process still (suspend) or lets them go on.
void holdProcess(DWORD pid, bool suspend)
{
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snap == INVALID_HANDLE_VALUE) return;
    THREADENTRY32 e;
    e.dwSize = sizeof e;
    for (BOOL more = Thread32First(snap, &e); more; more = Thread32Next(snap, &e)) {
        if (e.th32OwnerProcessID != pid) continue;
        HANDLE t = OpenThread(THREAD_SUSPEND_RESUME, FALSE, e.th32ThreadID);
        if (!t) continue;
        if (suspend) SuspendThread(t);
        else ResumeThread(t);
        CloseHandle(t);
    }
    CloseHandle(snap);
}

// The Install Status page while it copies: its status line (1082) names a
// source and a target path. The line is read from the copy the window
// manager keeps, so that a busy setup is not asked. The page is
// photographed once, with setup held still meanwhile; false when the copy
// had ended before it was seen.
bool photographCopy(HWND page, DWORD pid, HANDLE process, const std::string& title)
{
    HWND status = GetDlgItem(page, 1082), done = GetDlgItem(page, 1083);
    DWORD since = GetTickCount();
    while (GetTickCount() - since < 60000) {
        if (process && WaitForSingleObject(process, 0) == WAIT_OBJECT_0) return false;
        if (IsWindowVisible(done) || findDialog(pid)) return false;
        char text[1024] = "";
        GetWindowTextA(status, text, sizeof text);
        const char* first = strstr(text, ":\\");
        if (IsWindowVisible(status) && first && strstr(first + 2, ":\\")) {
            holdProcess(pid, true);
            shot(shotName(title + " copying", "copying"));
            holdProcess(pid, false);
            return true;
        }
        Sleep(1);
    }
    return false;
}

int usage()
{
    fprintf(stderr, "usage: wizardwalk [--shots] [--dest DIR] [--folder NAME | --nofolder] [--maximal]\n"
                    "                  [--finish first|second|cancel] [--directx install|skip]\n"
                    "                  [--answer yes|no|ok|cancel] [--timeout SECONDS] [--start CMDLINE]\n"
                    "                  [--follow] [--quit-in-tests]\n");
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        auto value = [&](std::string& out) { if (i + 1 >= argc) exit(usage()); out = argv[++i]; };
        std::string v;
        if (a == "--shots") opt.shots = true;
        else if (a == "--dest") value(opt.dest);
        else if (a == "--folder") value(opt.folder);
        else if (a == "--nofolder") opt.noFolder = true;
        else if (a == "--maximal") opt.maximal = true;
        else if (a == "--answer") value(opt.answer);
        else if (a == "--start") value(opt.start);
        else if (a == "--timeout") { value(v); opt.timeout = atoi(v.c_str()); }
        else if (a == "--follow") opt.follow = true;
        else if (a == "--quit-in-tests") opt.quitInTests = true;
        else if (a == "--finish") {
            value(v);
            opt.finishButton = v == "second" ? 1094 : v == "cancel" ? IDCANCEL : 1095;
        } else if (a == "--directx") { value(v); opt.directxButton = v == "install" ? 1121 : 1122; }
        else return usage();
    }

    if (!opt.start.empty()) loadFailureTexts(opt.start);
    DWORD start = GetTickCount();
    auto expired = [&]() { return GetTickCount() - start > (DWORD)opt.timeout * 1000; };
    HWND main = nullptr;
    DWORD pid = 0;
    HANDLE process = nullptr;
    if (!opt.start.empty()) {
        // Start setup ourselves, so that its first message boxes (before any
        // wizard window exists) are answered too.
        STARTUPINFOA si;
        PROCESS_INFORMATION pi;
        memset(&si, 0, sizeof si);
        si.cb = sizeof si;
        std::vector<char> cmd(opt.start.begin(), opt.start.end());
        cmd.push_back(0);
        if (!CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
            printf("FAILED to start %s (error %lu)\n", opt.start.c_str(), GetLastError());
            return 3;
        }
        CloseHandle(pi.hThread);
        process = pi.hProcess;
        pid = pi.dwProcessId;
        while (!(main = findMain(pid))) {
            if (WaitForSingleObject(process, 0) == WAIT_OBJECT_0) break;
            if (expired()) {
                printf("TIMEOUT waiting for setup\n");
                TerminateProcess(process, 2);
                return 2;
            }
            if (HWND dlg = findDialog(pid)) {
                answerDialog(dlg);
                for (int i = 0; i < 100 && IsWindow(dlg) && IsWindowVisible(dlg); i++) Sleep(50);
            }
            Sleep(100);
        }
    } else {
        while (!(main = findMain())) {
            if (expired()) { printf("TIMEOUT waiting for setup\n"); return 2; }
            Sleep(100);
        }
        GetWindowThreadProcessId(main, &pid);
        process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, pid);
    }

    // Ends the walk early: a setup that the walker started goes too, so that
    // nothing of the walk stays behind.
    auto giveUp = [&](int status) {
        fflush(stdout);
        if (!opt.start.empty() && process) TerminateProcess(process, (UINT)status);
        return status;
    };
    std::string lastCaption;
    HWND lastPage = nullptr;
    DWORD pageSince = GetTickCount();
    bool filled = false;
    int tries = 0;  // Next pressed on the current page
    bool badDestShown = false, copyShown = false;
    std::set<HWND> diagShown;  // diagnostics pages whose details and analysis were shown
    int diagStage = 0;
    while (true) {
        if (expired()) {
            printf("TIMEOUT at %s\n", lastCaption.c_str());
            return giveUp(2);
        }
        if (process && WaitForSingleObject(process, 0) == WAIT_OBJECT_0) break;
        if (!IsWindow(main) && !findDialog(pid)) {
            if (!process) break;
            Sleep(100);
            continue;
        }
        HWND dlg = findDialog(pid);
        if (dlg) {
            answerDialog(dlg);
            // Wait until that dialog has gone before looking again; the page
            // behind it stays the same page.
            for (int i = 0; i < 100 && IsWindow(dlg) && IsWindowVisible(dlg); i++) Sleep(50);
            pageSince = GetTickCount();
            continue;
        }
        if (!IsWindowVisible(main)) { Sleep(100); continue; }
        HWND page = currentPage(main);
        std::string caption = windowText(main);
        if (page != lastPage || caption != lastCaption) {
            lastPage = page;
            lastCaption = caption;
            filled = false;
            tries = 0;
            pageSince = GetTickCount();
            printf("PAGE %s\n", caption.c_str());
            fflush(stdout);
            Sleep(300);  // let the page paint before it is photographed
        }
        HWND next = nextButton(main);
        if (page && !filled && GetDlgItem(page, 1000) && GetDlgItem(page, 1085)) {
            // A player's slip first: a destination without a drive, which the
            // page refuses with a message.
            HWND destField = GetDlgItem(page, 1000);
            if (opt.shots && !badDestShown && IsWindowVisible(destField) && next && IsWindowEnabled(next)) {
                badDestShown = true;
                SendMessageA(destField, WM_SETTEXT, 0, (LPARAM) "Aerovale Demo");
                click(next);
                Sleep(700);
                continue;
            }
            fillInstallPage(page);
            filled = true;
        }
        // The Install Status page while it copies.
        if (opt.shots && !copyShown && page && GetDlgItem(page, 1082) && GetDlgItem(page, 1083) &&
            !IsWindowVisible(GetDlgItem(page, 1083))) {
            copyShown = photographCopy(page, pid, process, pageTitle(caption));
            if (!copyShown && !IsWindowVisible(GetDlgItem(page, 1083)) && !findDialog(pid)) {
                printf("NOTE the copy on %s ended before it could be photographed\n", caption.c_str());
                fflush(stdout);
            }
            copyShown = true;
            continue;
        }
        // A player who quits while the diagnostics still run (the finish
        // dialog is answered above).
        static bool quitSent = false;
        if (opt.quitInTests && !quitSent && page && testsRunning(page) && GetTickCount() - pageSince > 1000) {
            printf("QUIT while the tests run on %s\n", caption.c_str());
            fflush(stdout);
            PostMessageA(main, WM_CLOSE, 0, 0);
            quitSent = true;
            pageSince = GetTickCount();
            Sleep(300);
            continue;
        }
        // The diagnostics page after its run: the detailed view, then the
        // analysis's problem dialog (answered by the dialog handling above),
        // then back to the simple view.
        if (opt.shots && page && !diagShown.count(page) && findControl(page, 1065) && !testsRunning(page) &&
            GetTickCount() - pageSince > 500) {
            if (diagStage == 0) {
                click(findControl(page, 1065));
                Sleep(500);
                shot(shotName(pageTitle(caption) + " details", "details"));
                HWND analyze = findControl(page, 1048);
                if (analyze && IsWindowEnabled(analyze)) click(analyze);
                diagStage = 1;
                Sleep(700);
                continue;
            }
        }
        if (diagStage == 1 && page && findControl(page, 1066)) {
            click(findControl(page, 1066));
            diagShown.insert(page);
            diagStage = 0;
            Sleep(500);
            pageSince = GetTickCount();
            continue;
        }
        // A page that failed (an installation) leaves only Back: the walk
        // then quits as a player would, and answers the finish dialog.
        HWND back = backButton(main, next);
        if (next && !IsWindowEnabled(next) && back && IsWindowEnabled(back) && GetTickCount() - pageSince > 3000 &&
            !testsRunning(page)) {
            printf("STUCK at %s: only Back is left; quitting\n", caption.c_str());
            fflush(stdout);
            shot(shotName(pageTitle(caption), "page"));
            PostMessageA(main, WM_CLOSE, 0, 0);
            pageSince = GetTickCount();
            Sleep(700);
            continue;
        }
        // Pages that run something (diagnostics, installation) keep Next
        // disabled or refuse it while they work: wait for them.
        if (next && IsWindowEnabled(next) && GetTickCount() - pageSince > 500 && !testsRunning(page)) {
            if (tries == kMaxTries) {
                printf("GAVE UP at %s: the page stayed after Next was pressed %d times\n", caption.c_str(), tries);
                return giveUp(4);
            }
            if (tries == 0) shot(shotName(pageTitle(caption), "page"));
            click(next);
            tries++;
            pageSince = GetTickCount();
            // Next on the install page starts the copy at once: watch the
            // Install Status page from its first moment.
            if (opt.shots && !copyShown && GetDlgItem(page, 1085)) {
                HWND status = nullptr;
                for (int i = 0; i < 1000 && !status; i++) {
                    HWND p = currentPage(main);
                    if (p && GetDlgItem(p, 1082) && GetDlgItem(p, 1083)) status = p;
                    else Sleep(1);
                }
                if (status) {
                    copyShown = true;
                    if (!photographCopy(status, pid, process, pageTitle(windowText(main)))) {
                        printf("NOTE the copy ended before it could be photographed\n");
                        fflush(stdout);
                    }
                }
            }
            // A page may refuse Next (the caption stays); try again later.
            Sleep(700);
        } else {
            Sleep(100);
        }
    }
    DWORD code = 0;
    bool known = process && GetExitCodeProcess(process, &code);
    if (opt.follow && !followChildren(pid, expired)) {
        printf("TIMEOUT following the programs that setup started\n");
        return giveUp(2);
    }
    if (known) printf("DONE exit=%lu\n", code);
    else printf("DONE\n");
    if (!failure.empty()) {
        printf("FAILED %s\n", failure.c_str());
        fflush(stdout);
        return 5;
    }
    fflush(stdout);
    return 0;
}
