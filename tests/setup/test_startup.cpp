// Start-up of the real setup.exe under Wine, driven from outside: the
// program runs from small CD trees laid out in the working folder, and every
// message box, dialog and first wizard page it shows is recorded and
// answered. Covered: the language (words, marker files, the system's
// language, a missing language library), the mode words and their order
// with and without an installation, the old edition's clean-up, the
// Windows version checks (set per program through Wine's AppDefaults), the
// refusal of Chinese, Japanese and Korean systems, the two mutexes, the
// temporary uninstaller copy and the utility copy.
//
// The system's language comes from LC_ALL of the Wine process that starts
// setup, so the NativeSystem test is also registered with other LC_ALL
// values (see CMakeLists.txt) and runs the rows of the language it finds.
#include <gtest/gtest.h>
#include <windows.h>
#include <objidl.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <stdio.h>
#include <string>
#include <vector>

#include "setup/windowText.h"
#include "tests/support/files.h"
#include "tests/support/paths.h"

namespace {

// ---- files, registry ---------------------------------------------------------


std::string wdPath(const std::string& relative)
{
    return workingFolder() + "\\" + relative;
}


void removeTree(const std::string& dir)
{
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((dir + "\\*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            std::string name = fd.cFileName;
            if (name == "." || name == "..") continue;
            std::string path = dir + "\\" + name;
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) removeTree(path);
            else DeleteFileA(path.c_str());
        } while (FindNextFileA(h, &fd));
        FindClose(h);
    }
    RemoveDirectoryA(dir.c_str());
}

const char kCompanyKey[] = "SOFTWARE\\Quorvex Entertainment";
const char kProductKey[] = "SOFTWARE\\Quorvex Entertainment\\AerovaleDemo2";
const char kOldKey[] = "SOFTWARE\\Quorvex Entertainment\\Aerovale";
const char kOldUninstallKey[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Quorvex Entertainment-Aerovale";
const char kAppDefaults[] = "Software\\Wine\\AppDefaults\\";

void setRegString(HKEY root, const std::string& key, const char* name, const std::string& value)
{
    HKEY k;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(root, key.c_str(), 0, NULL, 0, KEY_WRITE, NULL, &k, NULL)) << key;
    RegSetValueExA(k, name, 0, REG_SZ, (const BYTE*)value.c_str(), (DWORD)value.size() + 1);
    RegCloseKey(k);
}

bool regKeyExists(HKEY root, const char* key)
{
    HKEY k;
    if (RegOpenKeyExA(root, key, 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
    RegCloseKey(k);
    return true;
}

void deleteKey(HKEY root, const std::string& key)
{
    SHDeleteKeyA(root, key.c_str());
}

// Deletes the company key only when nothing is left in it.
void deleteCompanyKeyIfEmpty()
{
    HKEY k;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kCompanyKey, 0, KEY_READ, &k) != ERROR_SUCCESS) return;
    DWORD subkeys = 0, values = 0;
    RegQueryInfoKeyA(k, NULL, NULL, NULL, &subkeys, NULL, NULL, &values, NULL, NULL, NULL, NULL);
    RegCloseKey(k);
    if (!subkeys && !values) RegDeleteKeyA(HKEY_LOCAL_MACHINE, kCompanyKey);
}

// The Windows version that Wine reports to a program of that file name.
void setWindowsVersion(const char* exe, const char* version)
{
    setRegString(HKEY_CURRENT_USER, std::string(kAppDefaults) + exe, "Version", version);
}

// ---- the language libraries ----------------------------------------------------

enum Lib { EN, DE, PT };
const char* const kLibNames[] = {"avenglishres.dll", "avgermanres.dll", "avportugueseres.dll"};

// Text `id` of a language library, as the program loads it.
std::string libText(Lib lib, int id)
{
    static HMODULE modules[3];
    if (!modules[lib])
        modules[lib] = LoadLibraryExA(buildPath(std::string("setup\\") + kLibNames[lib]).c_str(), NULL,
                                      LOAD_LIBRARY_AS_DATAFILE);
    char buf[1024] = "";
    if (modules[lib]) LoadStringA(modules[lib], id, buf, sizeof buf);
    return buf;
}

// Translations of the CD tree: what the wizard's caption shows in each
// language (the English key, then German and Portuguese).
const char* const kCaption[] = {"Aerovale Setup:", "Aerovale-Installation:", "Instalador do Aerovale:"};
const char* const kWelcome[] = {"Welcome", "Willkommen", "Bem-vindo"};

std::string xlatFile(int lang)
{
    std::string s = "Translations of the start-up tests.\n";
    const char* const* tables[] = {kCaption, kWelcome};
    for (const char* const* t : tables) s += std::string("*\n") + t[0] + "\n-\n" + t[lang] + "\n=\n";
    return s;
}

// ---- running setup ---------------------------------------------------------------

struct Windows {
    DWORD pid;
    HWND dialog, main;
};

BOOL CALLBACK findWindowsProc(HWND w, LPARAM p)
{
    Windows* s = (Windows*)p;
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    if (pid != s->pid || !IsWindowVisible(w)) return TRUE;
    std::string cls = windowClass(w);
    if (cls == "#32770" && !s->dialog) s->dialog = w;
    else if (cls == "AerovaleSetupWindow") s->main = w;
    else if (cls == "AVSlideShowWnd") {
        HWND main = FindWindowExA(w, NULL, "AerovaleSetupWindow", NULL);
        if (main) s->main = main;
    }
    return TRUE;
}

struct SetupRun {
    DWORD exit = 999;
    std::vector<std::string> seen;  // "BOX caption: text", "PAGE caption", "TEXT page text"
    DWORD ms = 0;
};

std::string show(const SetupRun& r)
{
    std::string s = "exit " + std::to_string(r.exit);
    for (const std::string& e : r.seen) s += "\n  " + e;
    return s;
}

// Starts `exe` of folder `dir` with `args` (current directory `cwd`, else
// `dir`), records every box and dialog it shows (answering Yes/No
// questions with `answer`, the finish dialog with its first button, any
// other box with OK) and the first wizard page (its caption and the text of
// a text page); then closes the wizard.
SetupRun runSetup(const std::string& dir, const std::string& exe, const std::string& args, int answer = IDYES,
             const std::string& cwd = "")
{
    SetupRun r;
    std::string command = "\"" + dir + "\\" + exe + "\"" + (args.empty() ? "" : " " + args);
    std::vector<char> cmd(command.begin(), command.end());
    cmd.push_back(0);
    STARTUPINFOA si;
    memset(&si, 0, sizeof si);
    si.cb = sizeof si;
    PROCESS_INFORMATION pi;
    DWORD start = GetTickCount();
    if (!CreateProcessA(NULL, cmd.data(), NULL, NULL, FALSE, 0, NULL, (cwd.empty() ? dir : cwd).c_str(), &si, &pi)) {
        r.seen.push_back("cannot start " + command);
        return r;
    }
    CloseHandle(pi.hThread);
    bool closed = false;
    while (WaitForSingleObject(pi.hProcess, 20) == WAIT_TIMEOUT) {
        if (GetTickCount() - start > 20000) {
            r.seen.push_back("TIMEOUT");
            TerminateProcess(pi.hProcess, 998);
            WaitForSingleObject(pi.hProcess, 5000);
            break;
        }
        Windows w = {pi.dwProcessId, NULL, NULL};
        EnumWindows(findWindowsProc, (LPARAM)&w);
        if (w.dialog) {
            HWND text = GetDlgItem(w.dialog, 0xFFFF);  // a message box's text
            if (!text) text = GetDlgItem(w.dialog, 1093);  // the finish dialog's
            r.seen.push_back("BOX " + windowText(w.dialog, 10000) + ": " + (text ? windowText(text, 10000) : ""));
            int id = GetDlgItem(w.dialog, 1095) ? 1095 : GetDlgItem(w.dialog, IDYES) ? answer : IDOK;
            PostMessageA(w.dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)GetDlgItem(w.dialog, id));
            for (int i = 0; i < 200 && IsWindow(w.dialog) && IsWindowVisible(w.dialog); i++) Sleep(10);
            continue;
        }
        if (w.main && !closed) {
            // Read the page once setup's thread is in its message loop, that
            // is when the wizard is built and shown.
            DWORD_PTR ignored;
            if (!SendMessageTimeoutA(w.main, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &ignored)) continue;
            r.seen.push_back("PAGE " + windowText(w.main, 10000));
            HWND tab = GetDlgItem(w.main, 500);
            for (HWND c = tab ? GetWindow(tab, GW_CHILD) : NULL; c; c = GetWindow(c, GW_HWNDNEXT))
                if (IsWindowVisible(c) && windowClass(c) == "#32770" && GetDlgItem(c, 1108))
                    r.seen.push_back("TEXT " + windowText(GetDlgItem(c, 1108), 10000));
            PostMessageA(w.main, WM_CLOSE, 0, 0);
            closed = true;
        }
    }
    r.ms = GetTickCount() - start;
    GetExitCodeProcess(pi.hProcess, &r.exit);
    CloseHandle(pi.hProcess);
    return r;
}

// ---- the CD trees ------------------------------------------------------------------

const char kFinishFailed[] = "BOX Aerovale Setup: Aerovale did NOT install successfully.";

std::string cdDir()
{
    return wdPath("cd");
}
// A CD tree without the Portuguese library.
std::string cdNoPtDir()
{
    return wdPath("cdnopt");
}
// The directory of the installation that the registry names.
std::string gameDir()
{
    return wdPath("game");
}

void layOutTree(const std::string& dir, bool portuguese)
{
    removeTree(dir);
    CreateDirectoryA(dir.c_str(), NULL);
    CreateDirectoryA((dir + "\\d").c_str(), NULL);
    std::string setup = buildPath("setup\\setup.exe");
    ASSERT_TRUE(CopyFileA(setup.c_str(), (dir + "\\setup.exe").c_str(), FALSE)) << setup;
    CopyFileA(setup.c_str(), (dir + "\\avutil.exe").c_str(), FALSE);
    CopyFileA(setup.c_str(), (dir + "\\~~~t~.exe").c_str(), FALSE);
    for (int lib = EN; lib <= PT; lib++) {
        if (lib == PT && !portuguese) continue;
        std::string from = buildPath(std::string("setup\\") + kLibNames[lib]);
        ASSERT_TRUE(CopyFileA(from.c_str(), (dir + "\\" + kLibNames[lib]).c_str(), FALSE)) << from;
    }
    writeFile(dir + "\\aerovale.ver", " 10.51\n");
    writeFile(dir + "\\d\\setup.cfg", "[setup]\n");
    writeFile(dir + "\\d\\xlat.german", xlatFile(1));
    writeFile(dir + "\\d\\xlat.portuguese", xlatFile(2));
    for (const char* lang : {"english", "german", "portuguese"})
        writeFile(dir + "\\d\\analysis." + lang, "");
}

void clearMarkers(const std::string& dir)
{
    for (const char* m : {"lang.english", "lang.german", "lang.portuguese", "asian"})
        DeleteFileA((dir + "\\d\\" + m).c_str());
}

void setMarkers(const std::string& dir, const std::vector<const char*>& markers)
{
    for (const char* m : markers) writeFile(dir + "\\d\\" + m, "");
}

// Registers an installation in gameDir() (a tree with the installation's
// marker) whose version file holds `version`.
void install(const char* version)
{
    CreateDirectoryA(gameDir().c_str(), NULL);
    writeFile(gameDir() + "\\aerovale.ver", version);
    writeFile(gameDir() + "\\aerovale.exe", "game");
    writeFile(gameDir() + "\\hd.aerovale.quorvex.vantorix", "");  // the installed tree's marker
    setRegString(HKEY_LOCAL_MACHINE, kProductKey, "InstallDir", gameDir());
    setRegString(HKEY_LOCAL_MACHINE, kProductKey, "InstallGroup", "AV Startup Test");
    // The installation made the folder and wrote Play.lnk into it.
    setRegString(HKEY_LOCAL_MACHINE, kProductKey, "InstallGroupLinks", "Play.lnk");
    HKEY k;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kProductKey, 0, NULL, 0, KEY_WRITE, NULL, &k, NULL) == ERROR_SUCCESS) {
        DWORD created = 1;
        RegSetValueExA(k, "InstallGroupCreated", 0, REG_BINARY, (const BYTE*)&created, sizeof created);
        RegCloseKey(k);
    }
}

void clearRegistry()
{
    deleteKey(HKEY_LOCAL_MACHINE, kProductKey);
    deleteKey(HKEY_LOCAL_MACHINE, kOldKey);
    deleteKey(HKEY_LOCAL_MACHINE, kOldUninstallKey);
    deleteCompanyKeyIfEmpty();
}

class StartUp : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        workingFolder();
        layOutTree(cdDir(), true);
        layOutTree(cdNoPtDir(), false);
        for (const char* exe : {"setup.exe", "avutil.exe"}) setWindowsVersion(exe, "win95");
    }
    static void TearDownTestSuite()
    {
        clearRegistry();
        for (const char* exe : {"setup.exe", "avutil.exe", "~~~t~.exe"})
            deleteKey(HKEY_CURRENT_USER, std::string(kAppDefaults) + exe);
    }
    void SetUp() override
    {
        clearRegistry();
        removeTree(gameDir());
        clearMarkers(cdDir());
        clearMarkers(cdNoPtDir());
        setWindowsVersion("setup.exe", "win95");
    }
    void TearDown() override { clearRegistry(); }
};

std::vector<std::string> pageEvents(const SetupRun& r)
{
    std::vector<std::string> v;
    for (const std::string& e : r.seen)
        if (!e.compare(0, 5, "PAGE ") || !e.compare(0, 5, "TEXT ")) v.push_back(e);
    return v;
}

// The first page of the install wizard in a language, with the text page of
// a library.
std::vector<std::string> welcome(int lang, Lib lib)
{
    return {std::string("PAGE ") + kCaption[lang] + kWelcome[lang], "TEXT " + libText(lib, 8)};
}

TEST_F(StartUp, LanguageFromWordsMarkersAndLibraries)
{
    ASSERT_EQ(LANG_ENGLISH, PRIMARYLANGID(GetUserDefaultLangID())) << "runs on an English system";
    ASSERT_NE("", libText(DE, 8));
    ASSERT_NE(libText(EN, 8), libText(DE, 8));
    ASSERT_NE(libText(EN, 8), libText(PT, 8));
    struct Case {
        bool noPortuguese;  // run from the tree without the Portuguese library
        std::vector<const char*> markers;
        const char* args;
        int lang;  // of the caption
        Lib lib;   // of the page text
        bool cwd;  // started with the current directory in the other tree
    } cases[] = {
        {false, {}, "", 0, EN},
        {false, {}, "german", 1, DE},
        {false, {}, "portuguese", 2, PT},
        {false, {}, "/english", 0, EN},
        {false, {}, "german portuguese", 2, PT},
        {false, {"lang.german"}, "", 1, DE},
        {false, {"lang.portuguese"}, "", 2, PT},
        {false, {"lang.german"}, "english", 0, EN},
        {false, {"lang.portuguese"}, "german", 1, DE},
        // The markers are tested in the order english, german, portuguese.
        {false, {"lang.german", "lang.english"}, "", 0, EN},
        {false, {"lang.portuguese", "lang.german"}, "", 1, DE},
        // Without its library Portuguese stays the language of the
        // translations, the texts come from the English library.
        {true, {"lang.portuguese"}, "", 2, EN},
        {true, {}, "portuguese", 2, EN},
        {true, {}, "german", 1, DE},
        // With cwd the markers and the data of the current directory count.
        {true, {}, "cwd", 1, DE, true},
    };
    for (const Case& c : cases) {
        std::string dir = c.noPortuguese ? cdNoPtDir() : cdDir();
        std::string markerDir = c.cwd ? cdDir() : dir;
        SCOPED_TRACE(std::string(c.noPortuguese ? "no Portuguese library, " : "") + "args '" + c.args + "'");
        clearMarkers(markerDir);
        setMarkers(markerDir, c.cwd ? std::vector<const char*>{"lang.german"} : c.markers);
        SetupRun r = runSetup(dir, "setup.exe", c.args, IDYES, c.cwd ? markerDir : "");
        EXPECT_EQ(welcome(c.lang, c.lib), pageEvents(r)) << show(r);
        EXPECT_EQ(0u, r.exit) << show(r);
        clearMarkers(markerDir);
    }
}

// Rows for the language of the system that the test runs on.
TEST_F(StartUp, NativeSystem)
{
    WORD native = PRIMARYLANGID(GetUserDefaultLangID());
    auto refused = [](Lib lib) { return std::vector<std::string>{"BOX " + libText(lib, 17) + ": " + libText(lib, 24)}; };
    struct Case {
        WORD native;
        std::vector<const char*> markers;
        const char* args;
        std::vector<std::string> seen;
    } cases[] = {
        {LANG_ENGLISH, {}, "", welcome(0, EN)},
        {LANG_GERMAN, {}, "", welcome(1, DE)},
        {LANG_GERMAN, {"lang.english"}, "", welcome(0, EN)},
        {LANG_GERMAN, {"lang.portuguese"}, "", welcome(2, PT)},
        {LANG_GERMAN, {}, "english", welcome(0, EN)},
        // Only German is taken from the system.
        {LANG_PORTUGUESE, {}, "", welcome(0, EN)},
        {LANG_PORTUGUESE, {"lang.portuguese"}, "", welcome(2, PT)},
        {LANG_JAPANESE, {}, "", refused(EN)},
        {LANG_JAPANESE, {}, "german", refused(DE)},
        {LANG_JAPANESE, {"asian"}, "", welcome(0, EN)},
        {LANG_KOREAN, {}, "", refused(EN)},
        {LANG_CHINESE, {}, "", refused(EN)},
        {LANG_CHINESE, {"asian", "lang.german"}, "", welcome(1, DE)},
    };
    int ran = 0;
    for (const Case& c : cases) {
        if (c.native != native) continue;
        ran++;
        SCOPED_TRACE(std::string("args '") + c.args + "', " + std::to_string(c.markers.size()) + " markers");
        clearMarkers(cdDir());
        setMarkers(cdDir(), c.markers);
        SetupRun r = runSetup(cdDir(), "setup.exe", c.args);
        // A refusal shows its box and nothing else; of a wizard its page counts.
        bool refusal = c.seen.size() == 1 && !c.seen[0].compare(0, 4, "BOX ");
        std::vector<std::string> seen = refusal ? r.seen : pageEvents(r);
        EXPECT_EQ(c.seen, seen) << show(r);
        EXPECT_EQ(0u, r.exit) << show(r);
    }
    EXPECT_GT(ran, 0) << "no rows for the system language " << native;
}

TEST_F(StartUp, ModeWords)
{
    const std::vector<std::string> installWizard = {"PAGE Aerovale Setup:Welcome", "TEXT " + libText(EN, 8),
                                                    kFinishFailed};
    const std::vector<std::string> reinstallWizard = {"PAGE Aerovale Setup:Welcome", "TEXT " + libText(EN, 11)};
    const std::vector<std::string> uninstallWizard = {"PAGE Aerovale Setup:Uninstall"};
    const std::vector<std::string> diagnoseWizard = {"PAGE Aerovale Setup:About Diagnostics",
                                                     "TEXT " + libText(EN, 9)};
    const std::vector<std::string> none;
    struct Case {
        const char* installed;  // version file of the registered installation; null: none
        const char* args;
        std::vector<std::string> seen;
    } cases[] = {
        {nullptr, "", installWizard},
        {nullptr, "install", installWizard},
        {nullptr, "uninstall", none},
        {nullptr, "install uninstall", none},
        {nullptr, "uninstall install", none},
        {nullptr, "diagnose", diagnoseWizard},
        {nullptr, "debug", {"PAGE Aerovale Setup:Testing", kFinishFailed}},
        {"10.51", "", reinstallWizard},
        {"10.51", "install", reinstallWizard},
        {"10.51", "install uninstall", uninstallWizard},
        {"10.51", "uninstall install", reinstallWizard},
        {"10.51", "/uninstall", uninstallWizard},
        {"10.51", "uninstall=1 tabs", uninstallWizard},
        {"11.0", "uninstall", uninstallWizard},
        {"10.51", "install diagnose", diagnoseWizard},
        {"10.51", "diagnose install", reinstallWizard},
        {"10.51", "diagnose debug", {"PAGE Aerovale Setup:Testing"}},
        // An installation older than the CD's counts as none.
        {"10.5", "", installWizard},
        {"10.6", "uninstall", none},
        {"", "", installWizard},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("installed ") + (c.installed ? c.installed : "-") + ", args '" + c.args + "'");
        clearRegistry();
        if (c.installed) install(c.installed);
        SetupRun r = runSetup(cdDir(), "setup.exe", c.args);
        EXPECT_EQ(c.seen, r.seen) << show(r);
        EXPECT_EQ(0u, r.exit) << show(r);
    }
}

TEST_F(StartUp, WindowsVersions)
{
    const std::string refused = "BOX " + libText(EN, 17) + ": " + libText(EN, 23);
    const std::string question = "BOX " + libText(EN, 21) + ": " + libText(EN, 22);
    const std::vector<std::string> wizard = {"PAGE Aerovale Setup:About Diagnostics", "TEXT " + libText(EN, 9)};
    struct Case {
        const char* version;
        int answer;
        std::vector<std::string> seen;
    } cases[] = {
        {"win31", IDYES, {refused}},
        {"nt351", IDYES, {refused}},
        {"nt40", IDNO, {question}},
        {"nt40", IDYES, {question, wizard[0], wizard[1]}},
        {"winxp", IDNO, {question}},
        {"winxp", IDYES, {question, wizard[0], wizard[1]}},
        {"win98", IDNO, wizard},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        setWindowsVersion("setup.exe", c.version);
        SetupRun r = runSetup(cdDir(), "setup.exe", "diagnose", c.answer);
        EXPECT_EQ(c.seen, r.seen) << show(r);
        EXPECT_EQ(0u, r.exit) << show(r);
    }
}

TEST_F(StartUp, GameOrSecondSetupRunning)
{
    struct Case {
        const char* mutex;
        const char* args;
        std::vector<std::string> seen;
    } cases[] = {
        {"QuorvexAerovaleMutex", "", {"BOX " + libText(EN, 17) + ": Please exit the game before running Setup."}},
        {"QuorvexAerovaleMutex", "autoplay", {}},
        {"QuorvexInstallMutex", "diagnose",
         {"BOX " + libText(EN, 17) + ": Another copy of Aerovale Setup is already running."}},
        {"QuorvexInstallMutex", "autoplay", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mutex) + " '" + c.args + "'");
        HANDLE held = CreateMutexA(NULL, FALSE, c.mutex);
        ASSERT_TRUE(held);
        SetupRun r = runSetup(cdDir(), "setup.exe", c.args);
        CloseHandle(held);
        EXPECT_EQ(c.seen, r.seen) << show(r);
        EXPECT_EQ(0u, r.exit) << show(r);
    }
    // Neither mutex is left behind by the runs: a setup starts again.
    SetupRun r = runSetup(cdDir(), "setup.exe", "diagnose");
    EXPECT_EQ("PAGE Aerovale Setup:About Diagnostics", r.seen.empty() ? "" : r.seen[0]) << show(r);
}

TEST_F(StartUp, UninstallerCopyWithoutDirectoryTouchesNothing)
{
    install("10.51");
    SetupRun r = runSetup(cdDir(), "~~~t~.exe", "uninstall");
    EXPECT_EQ(0u, r.exit) << show(r);
    EXPECT_TRUE(r.seen.empty()) << show(r);
    EXPECT_GE(r.ms, 1950u) << "the copy waits for the setup that started it";
    EXPECT_TRUE(exists(gameDir() + "\\aerovale.exe"));
    EXPECT_TRUE(regKeyExists(HKEY_LOCAL_MACHINE, kProductKey));
}

std::string programsFolder();

// Restart requests of the copy (its own deletion) are recorded by the
// prefix; they are put back as they were.
class PendingRenames {
public:
    PendingRenames()
    {
        HKEY k;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ, &k) != ERROR_SUCCESS) return;
        DWORD size = 0;
        if (RegQueryValueExA(k, kValue, NULL, &type, NULL, &size) == ERROR_SUCCESS) {
            saved.resize(size);
            had = RegQueryValueExA(k, kValue, NULL, &type, saved.data(), &size) == ERROR_SUCCESS;
        }
        RegCloseKey(k);
    }
    ~PendingRenames()
    {
        HKEY k;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_WRITE, &k) != ERROR_SUCCESS) return;
        if (had) RegSetValueExA(k, kValue, 0, type, saved.data(), (DWORD)saved.size());
        else RegDeleteValueA(k, kValue);
        RegCloseKey(k);
    }

private:
    static constexpr const char* kKey = "System\\CurrentControlSet\\Control\\Session Manager";
    static constexpr const char* kValue = "PendingFileRenameOperations";
    std::vector<BYTE> saved;
    DWORD type = REG_MULTI_SZ;
    bool had = false;
};

TEST_F(StartUp, UninstallerCopyRemovesTheDirectoryItIsGiven)
{
    PendingRenames renames;
    const std::string folder = programsFolder() + "\\AV Startup Test";
    char question[1024];
    struct Case {
        int answer;
        bool removed;
    } cases[] = {{IDNO, false}, {IDYES, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.removed ? "Yes" : "No");
        install("10.51");
        CreateDirectoryA(folder.c_str(), NULL);
        writeFile(folder + "\\Play.lnk", "link");
        // The hand-over leaves the quote open, so the directory may hold blanks.
        SetupRun r = runSetup(cdDir(), "~~~t~.exe", "english hd=\"" + gameDir(), c.answer);
        snprintf(question, sizeof question, libText(EN, 19).c_str(), (gameDir() + "\\").c_str());
        // No touches nothing, so there is nothing to report. The question
        // says that the game's own folder goes whole.
        std::vector<std::string> seen = {"BOX " + libText(EN, 25) + ": " + question + "\n\nThe folder " + gameDir() +
                                         " is removed with everything in it, saved games too."};
        if (c.removed) seen.push_back("BOX " + libText(EN, 14) + ": " + libText(EN, 12));
        EXPECT_EQ(seen, r.seen) << show(r);
        EXPECT_EQ(0u, r.exit) << show(r);
        EXPECT_EQ(!c.removed, exists(gameDir() + "\\aerovale.exe"));
        EXPECT_EQ(!c.removed, exists(folder + "\\Play.lnk"));
        EXPECT_EQ(!c.removed, exists(folder));
        EXPECT_EQ(!c.removed, regKeyExists(HKEY_LOCAL_MACHINE, kProductKey));
    }
    removeTree(folder);
}

TEST_F(StartUp, UtilityCopyShowsItsUsage)
{
    setWindowsVersion("avutil.exe", "win95");
    auto usage = [](const std::string& program, const std::string& args) {
        char buf[2048];
        wsprintfA(buf, libText(EN, 15).c_str(), program.c_str(), args.c_str());
        return "BOX " + libText(EN, 16) + ": " + buf;
    };
    const std::vector<std::string> diagnose = {"PAGE Aerovale Setup:About Diagnostics", "TEXT " + libText(EN, 9)};
    struct Case {
        const char* exe;
        const char* args;
        std::vector<std::string> seen;
    } cases[] = {
        {"avutil.exe", "", {usage(cdDir() + "\\avutil.exe", "")}},
        {"avutil.exe", "--help now", {usage(cdDir() + "\\avutil.exe", "--help now")}},
        {"AVUTIL.EXE", "install", {usage(cdDir() + "\\AVUTIL.EXE", "install")}},
        {"avutil.exe", "diagnose", diagnose},
        // uninstall without an installation: no window at all.
        {"avutil.exe", "uninstall", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.exe) + " '" + c.args + "'");
        SetupRun r = runSetup(cdDir(), c.exe, c.args);
        EXPECT_EQ(c.seen, r.seen) << show(r);
        EXPECT_EQ(0u, r.exit) << show(r);
    }
}

// ---- the old edition ---------------------------------------------------------------

std::string programsFolder()
{
    char buf[MAX_PATH] = "";
    SHGetSpecialFolderPathA(NULL, buf, CSIDL_PROGRAMS, FALSE);
    return buf;
}

struct Link {
    bool read = false;
    std::string description, arguments, workingDir;
};

Link readLink(const std::string& path)
{
    Link l;
    IShellLinkA* link = NULL;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, NULL, CLSCTX_INPROC_SERVER, IID_IShellLinkA, (void**)&link)))
        return l;
    IPersistFile* file = NULL;
    WCHAR wide[MAX_PATH];
    MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide, MAX_PATH);
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, (void**)&file)) && SUCCEEDED(file->Load(wide, STGM_READ))) {
        char buf[MAX_PATH] = "";
        link->GetDescription(buf, sizeof buf);
        l.description = buf;
        buf[0] = 0;
        link->GetArguments(buf, sizeof buf);
        l.arguments = buf;
        buf[0] = 0;
        link->GetWorkingDirectory(buf, sizeof buf);
        l.workingDir = buf;
        l.read = true;
    }
    if (file) file->Release();
    link->Release();
    return l;
}

TEST_F(StartUp, OldEditionCleanUp)
{
    CoInitialize(NULL);
    const std::string oldDir = wdPath("olddemo");
    const std::string group = "AV Old Demo Test";
    const std::string folder = programsFolder() + "\\" + group;
    ASSERT_NE("", programsFolder());
    struct Case {
        const char* version;  // null: no version file
        bool cleaned;
        bool product;  // an installation of this edition is registered too
    } cases[] = {
        {"10.5", true, false}, {nullptr, true, false}, {"10.6", false, false}, {"9.99", true, false},
        {"11.0", false, false}, {"10.50", false, false}, {"v10.1", true, false}, {"10.4", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version ? c.version : "no version file");
        clearRegistry();
        removeTree(oldDir);
        removeTree(folder);
        CreateDirectoryA(oldDir.c_str(), NULL);
        if (c.version) writeFile(oldDir + "\\aerovale.ver", std::string(c.version) + "\n");
        setRegString(HKEY_LOCAL_MACHINE, kOldKey, "InstallDir", oldDir + "\\");
        setRegString(HKEY_LOCAL_MACHINE, kOldKey, "InstallGroup", group);
        setRegString(HKEY_LOCAL_MACHINE, kOldUninstallKey, "DisplayName", "Aerovale Demo");
        CreateDirectoryA(folder.c_str(), NULL);
        writeFile(folder + "\\Play.lnk", "stale");
        if (c.product) install("10.5");  // older than the CD: counts as not installed

        // uninstall without an installation ends right after the clean-up.
        SetupRun r = runSetup(cdDir(), "setup.exe", "uninstall");
        EXPECT_EQ(0u, r.exit) << show(r);
        EXPECT_TRUE(r.seen.empty()) << show(r);

        EXPECT_EQ(!c.cleaned, regKeyExists(HKEY_LOCAL_MACHINE, kOldKey));
        EXPECT_EQ(!c.cleaned, regKeyExists(HKEY_LOCAL_MACHINE, kOldUninstallKey));
        EXPECT_EQ(!c.cleaned, exists(folder + "\\Play.lnk"));
        EXPECT_EQ(c.cleaned && !c.product ? false : true, regKeyExists(HKEY_LOCAL_MACHINE, kCompanyKey));
        EXPECT_EQ(c.product, regKeyExists(HKEY_LOCAL_MACHINE, kProductKey));
        EXPECT_TRUE(exists(oldDir)) << "the old directory is left to the shortcut";
        Link link = readLink(folder + "\\Uninstall Aerovale Demo.lnk");
        EXPECT_EQ(c.cleaned, link.read);
        if (c.cleaned) {
            EXPECT_EQ("Cheap uninstall of old Demo", link.description);
            EXPECT_EQ(oldDir, link.arguments);
            EXPECT_EQ(oldDir, link.workingDir);
        }
    }
    removeTree(folder);
    removeTree(oldDir);
    CoUninitialize();
}

}  // namespace
