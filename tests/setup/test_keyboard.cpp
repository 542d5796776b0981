// The wizard by keyboard alone: the real setup.exe started from the demo CD
// on the prefix's CD-ROM drive, driven only by key events sent to whichever
// window has the focus (SendInput), the way a player without a mouse drives
// it. The test reads windows from outside to know when to press the next key
// and where the focus is; it never sends a message to a control.
#include <gtest/gtest.h>
#include <windows.h>
#include <stdio.h>
#include <string>
#include <vector>

#include "setup/Install.h"
#include "setup/res/resource.h"
#include "setup/windowText.h"
#include "tests/setup/installFixtures.h"

namespace {

const char kCD[] = "D:\\aerovale-keys";
const char kDest[] = "C:\\Games\\Keyboard Demo";
const char kMainClass[] = "AerovaleSetupWindow";

struct WindowSearch {
    DWORD pid;
    int id;  // a control the dialog holds; 0: the wizard's main window
    HWND found;
};

BOOL CALLBACK searchWindow(HWND w, LPARAM p)
{
    WindowSearch* s = (WindowSearch*)p;
    DWORD owner = 0;
    GetWindowThreadProcessId(w, &owner);
    if (owner != s->pid) return TRUE;
    if (!s->id) {
        // The main window, inside the backdrop when there is one.
        s->found = windowClass(w) == kMainClass ? w : FindWindowExA(w, nullptr, kMainClass, nullptr);
    } else if (IsWindowVisible(w) && windowClass(w) == "#32770" && GetDlgItem(w, s->id)) {
        s->found = w;
    }
    return s->found ? FALSE : TRUE;
}

BOOL CALLBACK controlById(HWND w, LPARAM p)
{
    WindowSearch* s = (WindowSearch*)p;
    if (GetDlgCtrlID(w) == s->id && IsWindowVisible(w)) s->found = w;
    return s->found ? FALSE : TRUE;
}

// One running setup.exe, seen from outside.
class RunningSetup {
public:
    explicit RunningSetup(const std::string& arguments)
    {
        std::string line = "\"" + std::string(kCD) + "\\setup.exe\"" + arguments;
        std::vector<char> cmd(line.begin(), line.end());
        cmd.push_back(0);
        STARTUPINFOA si = {};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi = {};
        if (CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
            CloseHandle(pi.hThread);
            process = pi.hProcess;
            pid = pi.dwProcessId;
        }
    }
    ~RunningSetup()
    {
        if (!process) return;
        if (WaitForSingleObject(process, 0) != WAIT_OBJECT_0) TerminateProcess(process, 99);
        WaitForSingleObject(process, 5000);
        CloseHandle(process);
    }

    bool started() const { return process != nullptr; }

    // Waits until `done` holds, checking every 50 ms for up to `seconds`.
    template <class F>
    bool waitFor(F done, int seconds = 30)
    {
        for (int i = 0; i < seconds * 20; i++) {
            if (done()) return true;
            Sleep(50);
        }
        return done();
    }

    HWND main()
    {
        WindowSearch s = {pid, 0, nullptr};
        EnumWindows(searchWindow, (LPARAM)&s);
        return s.found;
    }

    // The visible top-level dialog of setup holding control `id`.
    HWND dialogWith(int id)
    {
        WindowSearch s = {pid, id, nullptr};
        EnumWindows(searchWindow, (LPARAM)&s);
        return s.found;
    }

    // The wizard shows this page (its caption) and is visible.
    bool onPage(const std::string& title)
    {
        HWND m = main();
        return m && IsWindowVisible(m) && windowText(m) == "Aerovale Setup:" + title;
    }

    HWND focus()
    {
        HWND m = main();
        if (!m) return nullptr;
        GUITHREADINFO info = {};
        info.cbSize = sizeof info;
        if (!GetGUIThreadInfo(GetWindowThreadProcessId(m, nullptr), &info)) return nullptr;
        return info.hwndFocus;
    }

    // A visible control of the wizard by its id.
    HWND control(int id)
    {
        WindowSearch s = {0, id, nullptr};
        if (HWND m = main()) EnumChildWindows(m, controlById, (LPARAM)&s);
        return s.found;
    }

    // The focus, told by the control's id and, for buttons, its caption.
    std::string focusName()
    {
        HWND f = focus();
        if (!f) return "(none)";
        if (f == main()) return "(frame)";
        std::string c = windowClass(f);
        HWND parent = GetParent(f);
        if (c == "Edit" && parent && windowClass(parent) == "ComboBox") return "combo " + std::to_string(GetDlgCtrlID(parent));
        if (c == "Button") return "button " + windowText(f);
        return c + " " + std::to_string(GetDlgCtrlID(f));
    }

    // The focus once it has moved away from where it was before a key
    // (what Tab does every time).
    std::string focusAfterMove(const std::string& before)
    {
        waitFor([&] { return focusName() != before; }, 5);
        return focusName();
    }
    // The focus once it is on control `id` (after setup has taken the keys).
    int focusId(int id)
    {
        waitFor([&] { return GetDlgCtrlID(focus()) == id; }, 5);
        return GetDlgCtrlID(focus());
    }
    std::string focusNamed(const std::string& name)
    {
        waitFor([&] { return focusName() == name; }, 5);
        return focusName();
    }

    int exitCode(int seconds = 30)
    {
        if (WaitForSingleObject(process, seconds * 1000) != WAIT_OBJECT_0) return -1;
        DWORD code = 0;
        GetExitCodeProcess(process, &code);
        return (int)code;
    }

    HANDLE process = nullptr;
    DWORD pid = 0;
};

void sendKeys(std::vector<INPUT> inputs)
{
    UINT sent = SendInput((UINT)inputs.size(), inputs.data(), sizeof(INPUT));
    EXPECT_EQ(sent, inputs.size());
    Sleep(150);  // let setup's thread take them before anything is looked at
}

INPUT key(WORD vk, bool up)
{
    INPUT in = {};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    return in;
}

void press(WORD vk)
{
    sendKeys({key(vk, false), key(vk, true)});
}

void pressWith(WORD modifier, WORD vk)
{
    sendKeys({key(modifier, false), key(vk, false), key(vk, true), key(modifier, true)});
}

// Characters as the keyboard types them (independent of the layout).
void type(const std::string& s)
{
    std::vector<INPUT> inputs;
    for (char ch : s)
        for (bool up : {false, true}) {
            INPUT in = {};
            in.type = INPUT_KEYBOARD;
            in.ki.wScan = (unsigned char)ch;
            in.ki.dwFlags = KEYEVENTF_UNICODE | (up ? KEYEVENTF_KEYUP : 0);
            inputs.push_back(in);
        }
    sendKeys(inputs);
}

class Keyboard : public ::testing::Test {
protected:
    std::string group;

    void SetUp() override
    {
        group = programsFolder() + "\\" + "AerovaleDemo2";
        removeTree(kCD);
        copyTree(buildPath("demo-cd"), kCD);
        clearInstallation();
    }
    void TearDown() override
    {
        clearInstallation();
        removeTree(kCD);
    }
    void clearInstallation()
    {
        removeTree(kDest);
        removeTree("C:\\AerovaleDemo2");
        removeTree(group);
        utilDeleteRegKey(regPathUninstallRoot);
        utilDeleteRegKey(regPathRoot);
    }

    static bool inForeground(RunningSetup& setup)
    {
        DWORD owner = 0;
        GetWindowThreadProcessId(GetForegroundWindow(), &owner);
        return owner == setup.pid;
    }

    // The wizard is up and has the keyboard: its window is the foreground
    // one, as for a player who has just started it. The question about the
    // reported Windows version is answered with Enter (Yes).
    void waitForWizard(RunningSetup& setup)
    {
        ASSERT_TRUE(setup.started());
        bool up = setup.waitFor([&] {
            if (HWND question = setup.dialogWith(IDYES)) {
                if (!inForeground(setup)) return false;
                press(VK_RETURN);
                setup.waitFor([&] { return !IsWindow(question); }, 5);
            }
            return setup.onPage("Welcome");
        });
        ASSERT_TRUE(up) << "no wizard";
        ASSERT_TRUE(setup.waitFor([&] { return inForeground(setup); })) << "setup's window is not in the foreground";
    }
};

TEST_F(Keyboard, InstallsFromTheFirstPageToTheFinishDialog)
{
    ASSERT_TRUE(exists(std::string(kCD) + "\\setup.exe")) << "the demo CD was not built";
    RunningSetup setup("");
    ASSERT_NO_FATAL_FAILURE(waitForWizard(setup));

    // Pages without controls of their own: Enter is Next.
    EXPECT_EQ(setup.focusNamed("(frame)"), "(frame)");
    // Round the frame's buttons (Back is disabled on the first page), then
    // Enter on the focused Next.
    pressWith(VK_SHIFT, VK_TAB);
    EXPECT_EQ(setup.focusNamed("button Quit"), "button Quit");
    press(VK_TAB);
    EXPECT_EQ(setup.focusNamed("button Next >"), "button Next >");
    press(VK_RETURN);
    ASSERT_TRUE(setup.waitFor([&] { return setup.onPage("About Diagnostics"); }));
    press(VK_RETURN);
    ASSERT_TRUE(setup.waitFor([&] { return setup.onPage("Diagnostics"); }));

    // The diagnostics start on their own; the focus is on their Begin (now
    // Cancel) button, so Enter there would cancel them.
    EXPECT_EQ(setup.focusId(IDC_S_BEGIN), IDC_S_BEGIN) << setup.focusName();
    HWND analyze = setup.control(IDC_S_ANALYZE);
    ASSERT_TRUE(setup.waitFor([&] { return analyze && IsWindowEnabled(analyze); }, 90)) << "the tests did not end";

    // The problem dialog of the analysis takes Enter as OK and Esc as its
    // close box; the focus comes back to Analyze.
    press(VK_TAB);
    ASSERT_EQ(setup.focusId(IDC_S_ANALYZE), IDC_S_ANALYZE) << setup.focusName();
    for (WORD close : {VK_RETURN, VK_ESCAPE}) {
        press(VK_RETURN);
        HWND problem = nullptr;
        ASSERT_TRUE(setup.waitFor([&] { return (problem = setup.dialogWith(IDC_P_PROBLEM)) != nullptr; }));
        EXPECT_EQ(setup.focusId(IDOK), IDOK);
        press(close);
        ASSERT_TRUE(setup.waitFor([&] { return !IsWindow(problem); })) << "key " << close;
        EXPECT_TRUE(setup.waitFor([&] { return GetDlgCtrlID(setup.focus()) == IDC_S_ANALYZE; }, 5))
            << setup.focusName();
    }

    // The detailed view: its Begin has the focus; in the multi-line details
    // text Enter presses nothing and Esc is Quit, as elsewhere.
    press(VK_TAB);
    ASSERT_EQ(setup.focusId(IDC_S_DETAILS), IDC_S_DETAILS) << setup.focusName();
    press(VK_RETURN);
    ASSERT_TRUE(setup.waitFor([&] { return setup.control(IDC_D_DETAILLIST) != nullptr; }));
    EXPECT_EQ(setup.focusId(IDC_D_BEGIN), IDC_D_BEGIN) << setup.focusName();
    pressWith(VK_SHIFT, VK_TAB);
    ASSERT_EQ(setup.focusId(IDC_D_DETAILLIST), IDC_D_DETAILLIST) << setup.focusName();
    press(VK_RETURN);
    Sleep(300);
    EXPECT_TRUE(setup.onPage("Diagnostics"));
    EXPECT_EQ(windowText(setup.control(IDC_D_BEGIN)), "Begin Tests");
    press(VK_ESCAPE);
    HWND finish = nullptr;
    ASSERT_TRUE(setup.waitFor([&] { return (finish = setup.dialogWith(IDC_F_FIRST)) != nullptr; }));
    press(VK_ESCAPE);
    ASSERT_TRUE(setup.waitFor([&] { return !IsWindow(finish) && setup.onPage("Diagnostics"); }));

    // Tab leads on through the page to Back and Next.
    std::vector<std::string> order;
    for (int i = 0; i < 12 && setup.focusName() != "button Next >"; i++) {
        std::string before = setup.focusName();
        press(VK_TAB);
        order.push_back(setup.focusAfterMove(before));
    }
    ASSERT_EQ(setup.focusName(), "button Next >");
    ASSERT_GE(order.size(), 2u);
    EXPECT_EQ(order[order.size() - 2], "button < Back");
    press(VK_RETURN);
    ASSERT_TRUE(setup.waitFor([&] { return setup.onPage("System Information"); }));
    press(VK_RETURN);
    ASSERT_TRUE(setup.waitFor([&] { return setup.onPage("Install"); }));

    // The install page: the focus starts in the destination field; Tab goes
    // through the page, then Back, Next and Quit, and round again;
    // Shift+Tab goes back.
    const std::string dest = "Edit " + std::to_string(IDC_DESTDIR);
    EXPECT_EQ(setup.focusNamed(dest), dest);
    order.clear();
    for (int i = 0; i < 8; i++) {
        std::string before = setup.focusName();
        press(VK_TAB);
        order.push_back(setup.focusAfterMove(before));
    }
    const std::vector<std::string> expected = {
        "button Browse...",  "combo " + std::to_string(IDC_STARTFOLDER),
        "button Do not create a start menu folder", "button Minimal (15 MB): most game data stays on the CD",
        "button < Back", "button Next >", "button Quit", dest};
    EXPECT_EQ(order, expected);
    pressWith(VK_SHIFT, VK_TAB);
    EXPECT_EQ(setup.focusNamed("button Quit"), "button Quit");
    press(VK_TAB);
    ASSERT_EQ(setup.focusNamed(dest), dest);

    // Typing replaces the selected default; Enter is Next. A destination
    // that the page refuses (on the CD-ROM) keeps the wizard there: its
    // message takes Enter, and the focus is back in the field.
    type("D:\\onthecd");
    press(VK_RETURN);
    HWND refusal = nullptr;
    ASSERT_TRUE(setup.waitFor([&] { return (refusal = setup.dialogWith(IDOK)) != nullptr; }));
    EXPECT_EQ(windowText(refusal), "Install Error");
    press(VK_RETURN);
    ASSERT_TRUE(setup.waitFor([&] { return !IsWindow(refusal); }));
    EXPECT_TRUE(setup.onPage("Install"));
    EXPECT_EQ(setup.focusNamed(dest), dest);
    type(kDest);
    EXPECT_TRUE(setup.waitFor([&] { return windowText(setup.control(IDC_DESTDIR)) == kDest; }, 5));
    press(VK_RETURN);
    ASSERT_TRUE(setup.waitFor([&] { return setup.onPage("Install Status"); }));

    // The DirectX question of the CD: Skip, which keeps the video drivers,
    // has the focus; Enter.
    HWND directx = nullptr;
    ASSERT_TRUE(setup.waitFor([&] { return (directx = setup.dialogWith(IDC_DX_SKIP)) != nullptr; }, 60));
    EXPECT_EQ(setup.focusId(IDC_DX_SKIP), IDC_DX_SKIP);
    press(VK_RETURN);
    ASSERT_TRUE(setup.waitFor([&] { return !IsWindow(directx) || !IsWindowVisible(directx); }));

    // While the installation runs Next is disabled and Enter does nothing;
    // then Next reads Finish and Enter opens the finish dialog.
    HWND next = FindWindowExA(setup.main(), nullptr, "Button", "Finish");
    ASSERT_TRUE(setup.waitFor([&] { return next && IsWindowEnabled(next); }, 120)) << "the installation did not end";
    press(VK_RETURN);
    ASSERT_TRUE(setup.waitFor([&] { return (finish = setup.dialogWith(IDC_F_FIRST)) != nullptr; }));
    EXPECT_EQ(windowText(GetDlgItem(finish, IDC_F_FIRST)), "OK");
    EXPECT_EQ(setup.focusId(IDC_F_FIRST), IDC_F_FIRST);
    press(VK_RETURN);
    EXPECT_EQ(setup.exitCode(), 0);

    for (const char* f : {"setup.exe", "aerovale.exe", "aerovale.kpak", "hd.aerovale.quorvex.vantorix"})
        EXPECT_TRUE(exists(std::string(kDest) + "\\" + f)) << f;
    EXPECT_EQ(regString(regPathInstallDir), kDest);
    EXPECT_TRUE(exists(group + "\\Aerovale.lnk"));
}

TEST_F(Keyboard, AltF4AndEscAreQuitWithItsQuestion)
{
    RunningSetup setup("");
    ASSERT_NO_FATAL_FAILURE(waitForWizard(setup));

    // Alt+F4 on the wizard asks the finish dialog's question; its Esc is
    // Back to Install.
    pressWith(VK_MENU, VK_F4);
    HWND finish = nullptr;
    ASSERT_TRUE(setup.waitFor([&] { return (finish = setup.dialogWith(IDC_F_FIRST)) != nullptr; }));
    EXPECT_EQ(windowText(GetDlgItem(finish, IDC_F_FIRST)), "Quit Anyway");
    EXPECT_EQ(windowText(GetDlgItem(finish, IDCANCEL)), "Back to Install");
    press(VK_ESCAPE);
    ASSERT_TRUE(setup.waitFor([&] { return setup.onPage("Welcome") && !IsWindow(finish); }));

    // Esc on the first page: the same question; Enter answers Quit Anyway.
    press(VK_ESCAPE);
    ASSERT_TRUE(setup.waitFor([&] { return (finish = setup.dialogWith(IDC_F_FIRST)) != nullptr; }));
    EXPECT_EQ(setup.focusId(IDC_F_FIRST), IDC_F_FIRST);
    press(VK_RETURN);
    EXPECT_EQ(setup.exitCode(), 0);

    EXPECT_FALSE(exists("C:\\AerovaleDemo2"));
    EXPECT_FALSE(exists(group));
    EXPECT_EQ(regString(regPathInstallDir), "<missing>");
}

}  // namespace
