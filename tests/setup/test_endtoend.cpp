// End to end: the real setup.exe started from the demo CD on the prefix's
// CD-ROM drive, walked by the wizard walker from outside. It installs the
// game under C:\ with a start-menu folder, plays it through Play Now,
// reinstalls it with the reinstall wizard, and removes it through the
// uninstall entry's command and the temporary copy. A second walk installs
// into a folder and a start-menu folder that hold the user's and another
// program's things, with an old edition registered whose start-menu folder
// climbs out of the Programs folder, answers No once and then removes the
// game: only what setup installed goes.
#include <gtest/gtest.h>
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <ctype.h>
#include <stdio.h>
#include <string>
#include <vector>

#include "o/config.h"
#include "setup/Install.h"
#include "setup/testRun.h"
#include "tools/rootsimCore.h"
#include "setup/windowText.h"
#include "tests/setup/installFixtures.h"
#include "tests/support/files.h"

namespace {

const char kCD[] = "D:\\aerovale-e2e";
const char kDest[] = "C:\\Games\\Aerovale Demo";
const char kFolder[] = "Aerovale Demo2";

HANDLE start(const std::string& commandLine, const char* directory, HANDLE output = nullptr)
{
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    if (output) {
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdOutput = output;
        si.hStdError = output;
        si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    }
    PROCESS_INFORMATION pi = {};
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back(0);
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, output != nullptr, 0, nullptr, directory, &si, &pi))
        return nullptr;
    CloseHandle(pi.hThread);
    return pi.hProcess;
}

// The exit status of the last walk.
DWORD lastWalkExit = 0;

// Walks the running setup with the wizard walker; its output lines.
std::vector<std::string> walk(const std::string& arguments)
{
    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
    HANDLE readEnd, writeEnd;
    EXPECT_TRUE(CreatePipe(&readEnd, &writeEnd, &sa, 0));
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    HANDLE walker = start("\"" + buildPath("demo\\wizardwalk.exe") + "\" --timeout 200 " + arguments, nullptr, writeEnd);
    CloseHandle(writeEnd);
    EXPECT_TRUE(walker != nullptr);
    // Read until the walker ends: programs that setup starts (the game of
    // Play Now) may hold the pipe open longer.
    std::string out;
    char buf[1024];
    bool ended = walker == nullptr;
    while (true) {
        DWORD available = 0, n = 0;
        if (PeekNamedPipe(readEnd, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
            if (ReadFile(readEnd, buf, available < sizeof buf ? available : sizeof buf, &n, nullptr) && n > 0) {
                out.append(buf, n);
                fwrite(buf, 1, n, stdout);
                fflush(stdout);
            }
            continue;
        }
        if (ended) break;
        ended = WaitForSingleObject(walker, 100) == WAIT_OBJECT_0;
    }
    CloseHandle(readEnd);
    lastWalkExit = 1;
    if (walker) GetExitCodeProcess(walker, &lastWalkExit);
    if (walker) CloseHandle(walker);
    return linesOf(out);
}

bool has(const std::vector<std::string>& lines, const std::string& line)
{
    for (const std::string& l : lines)
        if (l.compare(0, line.size(), line) == 0) return true;
    return false;
}

std::string joined(const std::vector<std::string>& lines)
{
    std::string s;
    for (const std::string& l : lines) s += l + "\n";
    return s;
}

// A command line as one argument of the walker's command line.
std::string quoted(const std::string& commandLine)
{
    std::string q = "\"";
    for (char c : commandLine) q += c == '"' ? std::string("\\\"") : std::string(1, c);
    return q + "\"";
}

// Starts setup with that command line under the walker; the walker's lines.
std::vector<std::string> runSetup(const std::string& commandLine, const std::string& walkArguments)
{
    return walk("--start " + quoted(commandLine) + " " + walkArguments);
}

// A top-level window of that class or caption, waited for up to `seconds`.
HWND waitForWindow(const char* cls, const char* caption, int seconds)
{
    for (int i = 0; i < seconds * 10; i++) {
        HWND w = FindWindowA(cls, caption);
        if (w && IsWindowVisible(w)) return w;
        Sleep(100);
    }
    return nullptr;
}

// Answers a message box of another process by its caption with a button;
// returns its text, and the process in *process when asked for.
std::string answerBox(const char* caption, int button, HANDLE* process = nullptr)
{
    HWND box = waitForWindow("#32770", caption, 30);
    if (!box) return "<no box>";
    std::string text;
    for (HWND c = GetWindow(box, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        char cls[32];
        GetClassNameA(c, cls, sizeof cls);
        if (!strcmp(cls, "Static")) text += windowText(c);
    }
    if (process) {
        DWORD pid = 0;
        GetWindowThreadProcessId(box, &pid);
        *process = OpenProcess(SYNCHRONIZE, FALSE, pid);
    }
    PostMessageA(GetDlgItem(box, button), BM_CLICK, 0, 0);
    for (int i = 0; i < 100 && IsWindow(box); i++) Sleep(50);
    return text;
}

std::string libraryText(int id, const char* language = "english")
{
    HMODULE library = LoadLibraryExA(buildPath(std::string("setup\\av") + language + "res.dll").c_str(), nullptr,
                                     LOAD_LIBRARY_AS_DATAFILE);
    char buf[512] = "";
    LoadStringA(library, id, buf, sizeof buf);
    FreeLibrary(library);
    return buf;
}

std::string linkTarget(const std::string& file)
{
    std::string path;
    IShellLinkA* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA, (void**)&link)))
        return path;
    IPersistFile* persist = nullptr;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, (void**)&persist))) {
        wchar_t wide[MAX_PATH];
        MultiByteToWideChar(CP_ACP, 0, file.c_str(), -1, wide, MAX_PATH);
        char buf[MAX_PATH] = "";
        if (SUCCEEDED(persist->Load(wide, STGM_READ))) link->GetPath(buf, MAX_PATH, nullptr, SLGP_RAWPATH);
        path = buf;
        persist->Release();
    }
    link->Release();
    return path;
}

std::string pendingRenames()
{
    HKEY key;
    std::string all;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Control\\Session Manager", 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
        return all;
    std::vector<char> buf(65536);
    DWORD size = (DWORD)buf.size(), type = 0;
    if (RegQueryValueExA(key, "PendingFileRenameOperations", nullptr, &type, (BYTE*)buf.data(), &size) ==
        ERROR_SUCCESS)
        for (DWORD i = 0; i < size; i++) all += buf[i] ? (char)tolower((unsigned char)buf[i]) : '|';
    RegCloseKey(key);
    return all;
}

class EndToEnd : public ::testing::Test {
protected:
    std::string windows;
    std::string group;

    void SetUp() override
    {
        CoInitialize(nullptr);
        char buf[MAX_PATH];
        GetWindowsDirectoryA(buf, sizeof buf);
        windows = buf;
        group = programsFolder() + "\\" + kFolder;
        removeTree(kCD);
        copyTree(buildPath("demo-cd"), kCD);
        removeTree(kDest);
        removeTree(group);
        utilDeleteRegKey(regPathUninstallRoot);
        utilDeleteRegKey(regPathRoot);
    }

    void TearDown() override
    {
        // The temporary copy and its libraries would wait for a restart of
        // the prefix; other programs must not find the libraries there.
        for (const char* f : {"~~~t~.exe", "avenglishres.dll", "avgermanres.dll", "avportugueseres.dll"})
            DeleteFileA((windows + "\\" + f).c_str());
        removeTree(kCD);
        CoUninitialize();
    }
};

TEST_F(EndToEnd, InstallPlayReinstallAndUninstall)
{
    ASSERT_TRUE(exists(std::string(kCD) + "\\setup.exe")) << "the demo CD was not built";
    const std::string dest = kDest;

    // Installation with the install wizard; Play Now on the finish dialog.
    const std::string setupExe = std::string(kCD) + "\\setup.exe";
    std::vector<std::string> lines =
        runSetup(setupExe, "--dest \"" + dest + "\" --folder \"" + kFolder + "\" --directx skip --finish second");
    ASSERT_TRUE(has(lines, "DONE exit=0")) << joined(lines);
    EXPECT_TRUE(has(lines, "PAGE Aerovale Setup:Install")) << joined(lines);

    for (const char* f : {"setup.exe", "aerovale.exe", "aerovale.kpak", "aerovale.ver", "avenglishres.dll",
                          "readme.txt", "d\\setup.cfg", "hd.aerovale.quorvex.vantorix", "d\\lang.english"})
        EXPECT_TRUE(exists(dest + "\\" + f)) << f;
    EXPECT_FALSE(exists(dest + "\\extras.kpak"));  // a minimal installation
    EXPECT_EQ(regString(regPathInstallDir), dest);
    EXPECT_EQ(regString(regPathCDDir), std::string(kCD) + "\\");
    EXPECT_EQ(regString(regPathInstallGroup), kFolder);
    EXPECT_EQ(regString(regPathUninstallString), "\"" + dest + "\\setup.exe\" uninstall");
    EXPECT_EQ(regString((std::string(regPathUninstallRoot) + "#DisplayVersion").c_str()), "10.51");
    EXPECT_STRCASEEQ(linkTarget(group + "\\Aerovale.lnk").c_str(), (dest + "\\aerovale.exe").c_str());
    EXPECT_STRCASEEQ(linkTarget(group + "\\Uninstall Aerovale.lnk").c_str(), (dest + "\\setup.exe").c_str());
    EXPECT_EQ(readFile(group + "\\Aerovale Home Page.url"),
              "[InternetShortcut]\nURL=http://www.quorvex.example/aerovale/\n");
    Configuration options("e2eoptions");
    options.addFile((dest + "\\d\\options.cfg").c_str());
    char value[512] = "";
    EXPECT_TRUE(options.getKeyword("e2eoptions.InstallDir", value, sizeof value));
    EXPECT_EQ(std::string(value), dest);
    options.clear();

    // The game started by Play Now, from the installed directory.
    HWND game = waitForWindow("AerovaleGameWindow", nullptr, 20);
    ASSERT_TRUE(game != nullptr);
    EXPECT_EQ(windowText(game), "Aerovale - " + dest);
    HANDLE mutex = OpenMutexA(SYNCHRONIZE, FALSE, "QuorvexAerovaleMutex");
    EXPECT_TRUE(mutex != nullptr);
    if (mutex) CloseHandle(mutex);
    DWORD gamePid = 0;
    GetWindowThreadProcessId(game, &gamePid);
    HANDLE gameProcess = OpenProcess(SYNCHRONIZE, FALSE, gamePid);
    PostMessageA(game, WM_CLOSE, 0, 0);
    if (gameProcess) {
        EXPECT_EQ(WaitForSingleObject(gameProcess, 10000), WAIT_OBJECT_0);
        CloseHandle(gameProcess);
    }

    // A second run finds the installation and offers the reinstall wizard.
    DeleteFileA((dest + "\\aerovale.exe").c_str());
    lines = runSetup(setupExe, "--dest \"" + dest + "\" --folder \"" + kFolder + "\" --directx skip --finish first");
    ASSERT_TRUE(has(lines, "DONE exit=0")) << joined(lines);
    EXPECT_TRUE(has(lines, "PAGE Aerovale Setup:Reinstall")) << joined(lines);
    EXPECT_TRUE(exists(dest + "\\aerovale.exe"));
    EXPECT_EQ(regString(regPathInstallDir), dest);

    // Removal: the uninstall entry's command, the uninstall page, then the
    // temporary copy's question and its result.
    lines = runSetup(regString(regPathUninstallString), "--answer yes");
    EXPECT_TRUE(has(lines, "PAGE Aerovale Setup:Uninstall")) << joined(lines);
    EXPECT_TRUE(has(lines, "DONE exit=0")) << joined(lines);
    HANDLE copy = nullptr;
    std::string question = answerBox(libraryText(25).c_str(), IDYES, &copy);
    EXPECT_NE(question.find(dest), std::string::npos) << question;
    EXPECT_EQ(answerBox(libraryText(14).c_str(), IDOK), libraryText(12));
    if (copy) {
        EXPECT_EQ(WaitForSingleObject(copy, 30000), WAIT_OBJECT_0);
        CloseHandle(copy);
    }

    EXPECT_FALSE(exists(dest));
    EXPECT_FALSE(exists(group));
    EXPECT_EQ(regString(regPathInstallDir), "<missing>");
    EXPECT_EQ(regString(regPathUninstallString), "<missing>");
    std::string pending = pendingRenames();
    for (const char* f : {"~~~t~.exe", "avenglishres.dll", "avgermanres.dll"}) {
        std::string scheduled = windows + "\\" + f;
        for (char& ch : scheduled) ch = (char)tolower((unsigned char)ch);
        EXPECT_NE(pending.find(scheduled), std::string::npos) << f << " in " << pending;
    }
}

TEST_F(EndToEnd, RemovalLeavesWhatSetupDidNotInstall)
{
    ASSERT_TRUE(exists(std::string(kCD) + "\\setup.exe")) << "the demo CD was not built";
    // A folder of the user's with a file and a sub-folder; the game goes
    // into its own folder inside it.
    const std::string shared = "C:\\Games\\Shared";
    const std::string dest = shared + "\\AerovaleDemo2";
    removeTree(shared);
    makeDirs(shared + "\\Saves");
    writeFile(shared + "\\notes.txt", "the user's notes");
    writeFile(shared + "\\Saves\\slot1.dat", "the user's save");
    // A start-menu folder that another program uses too.
    const std::string sharedFolder = "AV Shared Games";
    const std::string sharedGroup = programsFolder() + "\\" + sharedFolder;
    removeTree(sharedGroup);
    makeDirs(sharedGroup);
    writeFile(sharedGroup + "\\Other Program.lnk", "another program's shortcut");
    // An old edition whose start-menu folder names a folder outside Programs.
    const std::string canary = programsFolder() + "\\..\\Canary";
    makeDirs(canary);
    writeFile(canary + "\\canary.txt", "alive");
    const std::string oldDir = "C:\\avtest\\Old Demo";
    makeDirs(oldDir);
    utilCreateRegKey(regPathGameRoot);
    utilSetRegString(regPathGameInstallDir, oldDir.c_str());
    utilSetRegString(regPathGameInstallGroup, "..\\Canary");

    const std::string setupExe = std::string(kCD) + "\\setup.exe";
    std::vector<std::string> lines =
        runSetup(setupExe, "--dest \"" + shared + "\" --folder \"" + sharedFolder + "\" --directx skip --finish first");
    ASSERT_TRUE(has(lines, "DONE exit=0")) << joined(lines);
    // The old edition was cleaned up, but nothing outside Programs touched.
    EXPECT_EQ(regString(regPathGameInstallDir), "<missing>");
    EXPECT_EQ(readFile(canary + "\\canary.txt"), "alive");
    for (const char* f : {"setup.exe", "aerovale.exe", "d\\setup.cfg", "hd.aerovale.quorvex.vantorix"})
        EXPECT_TRUE(exists(dest + "\\" + f)) << f;
    EXPECT_FALSE(exists(shared + "\\hd.aerovale.quorvex.vantorix"));
    EXPECT_EQ(regString(regPathInstallDir), dest);
    EXPECT_TRUE(exists(sharedGroup + "\\Aerovale.lnk"));
    std::vector<std::string> ours = {"Aerovale.lnk", "Readme.lnk", "Uninstall Aerovale.lnk",
                                     "Network Diagnostics.lnk", "Aerovale CD Setup.lnk", "Aerovale Home Page.url",
                                     "Quorvex Support.url"};
    for (const std::string& f : ours) EXPECT_TRUE(exists(sharedGroup + "\\" + f)) << f;

    // No: nothing is removed, and no removal or failure text follows.
    lines = runSetup(regString(regPathUninstallString), "--answer yes");
    EXPECT_TRUE(has(lines, "DONE exit=0")) << joined(lines);
    HANDLE copy = nullptr;
    std::string question = answerBox(libraryText(25).c_str(), IDNO, &copy);
    EXPECT_NE(question.find(dest), std::string::npos) << question;
    ASSERT_TRUE(copy != nullptr);
    // A removal or failure text would keep the copy waiting for its answer:
    // it ends by itself only when it shows nothing more.
    if (WaitForSingleObject(copy, 30000) != WAIT_OBJECT_0)
        ADD_FAILURE() << "after No the copy shows: " << answerBox(libraryText(14).c_str(), IDOK, nullptr);
    CloseHandle(copy);
    EXPECT_TRUE(exists(dest + "\\aerovale.exe"));
    EXPECT_TRUE(exists(sharedGroup + "\\Aerovale.lnk"));
    EXPECT_EQ(regString(regPathInstallDir), dest);

    // Yes: the game's files and shortcuts go; the user's files, the other
    // program's shortcut and the shared start-menu folder stay.
    lines = runSetup(regString(regPathUninstallString), "--answer yes");
    EXPECT_TRUE(has(lines, "DONE exit=0")) << joined(lines);
    copy = nullptr;
    answerBox(libraryText(25).c_str(), IDYES, &copy);
    EXPECT_EQ(answerBox(libraryText(14).c_str(), IDOK), libraryText(12));
    if (copy) {
        EXPECT_EQ(WaitForSingleObject(copy, 30000), WAIT_OBJECT_0);
        CloseHandle(copy);
    }
    EXPECT_FALSE(exists(dest));
    EXPECT_EQ(readFile(shared + "\\notes.txt"), "the user's notes");
    EXPECT_EQ(readFile(shared + "\\Saves\\slot1.dat"), "the user's save");
    EXPECT_EQ(readFile(sharedGroup + "\\Other Program.lnk"), "another program's shortcut");
    for (const std::string& f : ours) EXPECT_FALSE(exists(sharedGroup + "\\" + f)) << f;
    EXPECT_EQ(regString(regPathInstallDir), "<missing>");
    EXPECT_EQ(regString(regPathUninstallString), "<missing>");
    EXPECT_EQ(readFile(canary + "\\canary.txt"), "alive");

    removeTree(shared);
    removeTree(sharedGroup);
    removeTree(canary);
    removeTree(oldDir);
}

// A walk that meets one of setup's failure texts says so and fails, also
// after setup itself ended normally: here the copy refuses the Windows
// version it runs on (the version is reported for that program alone).
TEST_F(EndToEnd, AWalkThatMeetsAFailureTextFails)
{
    const std::string dir = std::string(kCD) + "\\refused";
    CreateDirectoryA(dir.c_str(), nullptr);
    ASSERT_TRUE(CopyFileA((std::string(kCD) + "\\setup.exe").c_str(), (dir + "\\avrefused.exe").c_str(), FALSE));
    for (const char* lib : {"avenglishres.dll", "avgermanres.dll", "avportugueseres.dll"})
        CopyFileA((std::string(kCD) + "\\" + lib).c_str(), (dir + "\\" + lib).c_str(), FALSE);
    const char key[] = "Software\\Wine\\AppDefaults\\avrefused.exe";
    HKEY k;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr));
    RegSetValueExA(k, "Version", 0, REG_SZ, (const BYTE*)"nt351", 6);
    RegCloseKey(k);
    std::vector<std::string> lines = runSetup(dir + "\\avrefused.exe", "--answer ok");
    RegDeleteKeyA(HKEY_CURRENT_USER, key);
    EXPECT_TRUE(has(lines, "DONE")) << joined(lines);
    EXPECT_TRUE(has(lines, "FAILED " + libraryText(17) + ": " + libraryText(23))) << joined(lines);
    EXPECT_EQ(5u, lastWalkExit);
}

// What a folder still holds, for a failure message.
std::string listTree(const std::string& dir)
{
    std::string list;
    WIN32_FIND_DATAA e;
    HANDLE h = FindFirstFileA((dir + "\\*").c_str(), &e);
    if (h == INVALID_HANDLE_VALUE) return list;
    do {
        std::string name = e.cFileName;
        if (name == "." || name == "..") continue;
        list += dir + "\\" + name + "\n";
        if (e.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) list += listTree(dir + "\\" + name);
    } while (FindNextFileA(h, &e));
    FindClose(h);
    return list;
}

// The removal of an installation through its uninstall command: the page,
// then the temporary copy's question (Yes) and its result, whose text is
// returned. `language` names the library whose captions the copy shows.
std::string removeThroughTheCopy(const std::string& commandLine, const char* language = "english",
                                 std::string* question = nullptr)
{
    std::vector<std::string> lines = runSetup(commandLine, "--answer yes");
    EXPECT_TRUE(has(lines, "DONE exit=0")) << joined(lines);
    HANDLE copy = nullptr;
    std::string asked = answerBox(libraryText(25, language).c_str(), IDYES, &copy);
    if (question) *question = asked;
    std::string result = answerBox(libraryText(14, language).c_str(), IDOK);
    if (copy) {
        EXPECT_EQ(WaitForSingleObject(copy, 30000), WAIT_OBJECT_0);
        CloseHandle(copy);
    }
    return result;
}

// An empty folder of the user's as destination; a file missing from the CD
// makes the first attempt fail, which leaves the disk as it was; the retry
// installs into the same folder. Removal later leaves the folder and what
// another game put there.
TEST_F(EndToEnd, FailedInstallationLeavesNothingAndAFolderThatExistedStays)
{
    ASSERT_TRUE(exists(std::string(kCD) + "\\setup.exe")) << "the demo CD was not built";
    const std::string dest = "C:\\AV Empty Games";
    removeTree(dest);
    makeDirs(dest);
    const std::string kpak = std::string(kCD) + "\\aerovale.kpak";
    ASSERT_TRUE(MoveFileA(kpak.c_str(), (kpak + ".away").c_str()));
    const std::string setupExe = std::string(kCD) + "\\setup.exe";
    std::vector<std::string> lines =
        runSetup(setupExe, "--dest \"" + dest + "\" --folder \"" + kFolder + "\" --directx skip");
    EXPECT_TRUE(has(lines, "DIALOG Install Error: Setup could not copy")) << joined(lines);
    EXPECT_TRUE(has(lines, "STUCK at")) << joined(lines);
    std::string finish;
    for (const std::string& l : lines)
        if (l.find("DIALOG") == 0 && l.find("did NOT install") != std::string::npos) finish = l;
    EXPECT_NE(finish.find("nothing was left on your disk"), std::string::npos) << joined(lines);
    EXPECT_TRUE(has(lines, "DONE exit=0")) << joined(lines);
    EXPECT_TRUE(fileDirExists(dest.c_str()));
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA((dest + "\\*").c_str(), &entry);
    int entries = 0;
    if (search != INVALID_HANDLE_VALUE) {
        do entries += strcmp(entry.cFileName, ".") && strcmp(entry.cFileName, "..");
        while (FindNextFileA(search, &entry));
        FindClose(search);
    }
    EXPECT_EQ(entries, 0) << "the failed installation left files in " << dest;
    EXPECT_FALSE(exists(group));
    EXPECT_EQ(regString(regPathInstallDir), "<missing>");
    EXPECT_EQ(regString(regPathUninstallString), "<missing>");

    // The retry goes into the same folder, not into a folder inside it.
    ASSERT_TRUE(MoveFileA((kpak + ".away").c_str(), kpak.c_str()));
    lines = runSetup(setupExe, "--dest \"" + dest + "\" --folder \"" + kFolder + "\" --directx skip");
    ASSERT_TRUE(has(lines, "DONE exit=0")) << joined(lines);
    EXPECT_EQ(regString(regPathInstallDir), dest);
    EXPECT_TRUE(exists(dest + "\\aerovale.exe"));
    EXPECT_TRUE(exists(dest + "\\install.rec"));

    // Another game moves in; the removal takes only what setup put there.
    makeDirs(dest + "\\OtherGame");
    writeFile(dest + "\\OtherGame\\other.exe", "another game");
    std::string result = removeThroughTheCopy(regString(regPathUninstallString));
    EXPECT_EQ(result, libraryText(12));
    EXPECT_EQ(readFile(dest + "\\OtherGame\\other.exe"), "another game");
    for (const char* f : {"aerovale.exe", "setup.exe", "d", "hd.aerovale.quorvex.vantorix", "install.rec"})
        EXPECT_FALSE(exists(dest + "\\" + f)) << f;
    EXPECT_FALSE(exists(group));
    EXPECT_EQ(regString(regPathUninstallString), "<missing>");
    removeTree(dest);
}

// German and Portuguese removals: every language library travels with the
// temporary copy, which does not work from inside the game's folder.
TEST_F(EndToEnd, RemovalInEveryLanguage)
{
    ASSERT_TRUE(exists(std::string(kCD) + "\\setup.exe")) << "the demo CD was not built";
    const std::string setupExe = std::string(kCD) + "\\setup.exe";
    // The question's sentence about the folder, in the language of the run.
    const std::pair<const char*, const char*> languages[] = {{"german", "mit seinem ganzen Inhalt entfernt"},
                                                             {"portuguese", "removida com tudo o que cont"}};
    for (const auto& l : languages) {
        const char* language = l.first;
        SCOPED_TRACE(language);
        std::vector<std::string> lines =
            runSetup(setupExe + " " + language, "--dest \"" + std::string(kDest) + "\" --nofolder --directx skip");
        ASSERT_TRUE(has(lines, "DONE exit=0")) << joined(lines);
        ASSERT_EQ(regString(regPathInstallDir), kDest);
        std::string question;
        std::string result = removeThroughTheCopy(regString(regPathUninstallString), language, &question);
        EXPECT_NE(question.find(l.second), std::string::npos) << question;
        EXPECT_EQ(result, libraryText(12, language));
        EXPECT_FALSE(exists(kDest));
        EXPECT_EQ(regString(regPathUninstallString), "<missing>");
    }
}

// A removal that meets a file in use stays removable; while the copy asks,
// a second setup is refused; a folder deleted by hand still loses its entry
// and shortcuts.
TEST_F(EndToEnd, IncompleteRemovalSecondSetupAndAFolderDeletedByHand)
{
    ASSERT_TRUE(exists(std::string(kCD) + "\\setup.exe")) << "the demo CD was not built";
    const std::string dest = kDest;
    const std::string setupExe = std::string(kCD) + "\\setup.exe";
    std::vector<std::string> lines =
        runSetup(setupExe, "--dest \"" + dest + "\" --folder \"" + kFolder + "\" --directx skip");
    ASSERT_TRUE(has(lines, "DONE exit=0")) << joined(lines);
    // A saved game whose name the ANSI calls cannot spell, and a file in use.
    const std::wstring save = L"C:\\Games\\Aerovale Demo\\\x0421\x043e\x0445\x0440.sav";
    HANDLE h = CreateFileW(save.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    const std::string held = dest + "\\aerovale.kpak";
    HANDLE file = CreateFileA(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);

    lines = runSetup(regString(regPathUninstallString), "--answer yes");
    EXPECT_TRUE(has(lines, "DONE exit=0")) << joined(lines);
    HWND question = waitForWindow("#32770", libraryText(25).c_str(), 30);
    ASSERT_TRUE(question != nullptr);
    // The copy holds the install mutex: the CD's setup is refused.
    lines = runSetup(setupExe, "--answer ok");
    EXPECT_TRUE(has(lines, "DIALOG Aerovale Setup: Another copy of Aerovale Setup is already running.")) << joined(lines);
    EXPECT_TRUE(has(lines, "DONE exit=0")) << joined(lines);
    EXPECT_FALSE(has(lines, "PAGE")) << joined(lines);
    HANDLE copy = nullptr;
    answerBox(libraryText(25).c_str(), IDYES, &copy);
    std::string result = answerBox(libraryText(14).c_str(), IDOK);
    if (copy) {
        EXPECT_EQ(WaitForSingleObject(copy, 30000), WAIT_OBJECT_0);
        CloseHandle(copy);
    }
    EXPECT_EQ(result.find(libraryText(13)), 0u) << result;
    EXPECT_NE(result.find(held), std::string::npos) << result;
    EXPECT_NE(result.find("A restart of Windows finishes their removal"), std::string::npos) << result;
    EXPECT_EQ(GetFileAttributesW(save.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(exists(held));
    EXPECT_FALSE(exists(dest + "\\aerovale.exe"));
    std::string scheduled = held;
    for (char& ch : scheduled) ch = (char)tolower((unsigned char)ch);
    EXPECT_NE(pendingRenames().find(scheduled), std::string::npos);
    EXPECT_EQ(regString(regPathInstallDir), dest);
    EXPECT_NE(regString(regPathUninstallString), "<missing>");
    CloseHandle(file);

    // The restart would have deleted it; the player deletes the rest by hand.
    removeTree(dest);
    ASSERT_FALSE(exists(dest));
    result = removeThroughTheCopy(setupExe + " uninstall");
    EXPECT_EQ(result, "The folder " + dest +
                          " was already gone. Setup removed the game's start menu entries and its uninstall entry.");
    EXPECT_FALSE(exists(group));
    EXPECT_EQ(regString(regPathInstallDir), "<missing>");
    EXPECT_EQ(regString(regPathUninstallString), "<missing>");
}

// A reinstall into another folder and start-menu folder takes the first
// copy away, so that one removal removes everything.
TEST_F(EndToEnd, ReinstallElsewhereLeavesOneInstallation)
{
    ASSERT_TRUE(exists(std::string(kCD) + "\\setup.exe")) << "the demo CD was not built";
    const std::string first = kDest;
    const std::string second = "C:\\Games\\Aerovale Again";
    const std::string secondGroup = programsFolder() + "\\AV Second Folder";
    removeTree(second);
    removeTree(secondGroup);
    const std::string setupExe = std::string(kCD) + "\\setup.exe";
    std::vector<std::string> lines =
        runSetup(setupExe, "--dest \"" + first + "\" --folder \"" + kFolder + "\" --directx skip");
    ASSERT_TRUE(has(lines, "DONE exit=0")) << joined(lines);
    ASSERT_TRUE(exists(group + "\\Aerovale.lnk"));
    // The player's settings, saved by the game; they go with the game.
    writeFile(first + "\\d\\options.cfg", "playerName = Ada\r\ndetail = low\r\n");
    lines = runSetup(setupExe, "--dest \"" + second + "\" --folder \"AV Second Folder\" --directx skip");
    ASSERT_TRUE(has(lines, "DONE exit=0")) << joined(lines);
    EXPECT_TRUE(has(lines, "PAGE Aerovale Setup:Reinstall")) << joined(lines);
    EXPECT_FALSE(exists(first)) << listTree(first);
    EXPECT_FALSE(exists(group));
    EXPECT_TRUE(exists(second + "\\aerovale.exe"));
    EXPECT_TRUE(exists(secondGroup + "\\Aerovale.lnk"));
    EXPECT_EQ(regString(regPathInstallDir), second);
    Configuration options("moved");
    options.addFile((second + "\\d\\options.cfg").c_str());
    for (const auto& k : {std::make_pair("moved.playerName", "Ada"), std::make_pair("moved.detail", "low"),
                          std::make_pair("moved.InstallDir", second.c_str())}) {
        char value[512] = "";
        EXPECT_TRUE(options.getKeyword(k.first, value, sizeof value)) << k.first;
        EXPECT_EQ(std::string(value), k.second) << k.first;
    }
    options.clear();

    EXPECT_EQ(removeThroughTheCopy(regString(regPathUninstallString)), libraryText(12));
    EXPECT_FALSE(exists(second));
    EXPECT_FALSE(exists(secondGroup));
    removeTree(second);
    removeTree(secondGroup);
}

// A player quits a German diagnose run while the Receive test waits for a
// call-back that never comes: the run is cancelled, the program ends
// normally (its workers gone before its translation tables and the rest of
// its globals are destroyed), and the summary in the registry records the
// run as not passed instead of what an earlier run left there.
TEST_F(EndToEnd, QuitDuringTheDiagnosticsInGerman)
{
    RootSimOptions o;
    o.ports.push_back(4000);  // the demo CD's diagnostics ports
    o.callback = false;
    std::string error;
    RootSim* server = rootSimStart(o, error);
    ASSERT_NE(server, nullptr) << error;
    const std::string summary = std::string(regPathRoot) + "#DiagResults";
    unsigned char passed[4] = {1, 0, 0, 0};
    ASSERT_TRUE(utilCreateRegKey(regPathRoot));
    ASSERT_TRUE(utilSetRegValue(summary.c_str(), passed, 4));
    DWORD start = GetTickCount();
    std::vector<std::string> lines = runSetup(std::string(kCD) + "\\setup.exe diagnose german", "--quit-in-tests");
    DWORD took = GetTickCount() - start;
    rootSimStop(server);
    EXPECT_TRUE(has(lines, "QUIT while the tests run")) << joined(lines);
    EXPECT_TRUE(has(lines, "DONE exit=0")) << joined(lines);
    EXPECT_EQ(0u, lastWalkExit) << joined(lines);
    int value = -1;
    EXPECT_TRUE(utilGetRegValue(summary.c_str(), &value, sizeof value));
    EXPECT_EQ(0, value);
    // The call-back wait (30 s) was not waited out.
    EXPECT_LT(took, (DWORD) CALLBACK_WAIT_MS);
}

// The installed setup.exe, run from the game's folder: its reinstall copies
// from the CD; without the CD it asks for it instead of failing part way,
// and its removal works all the same.
TEST_F(EndToEnd, InstalledSetupInstallsFromTheCD)
{
    ASSERT_TRUE(exists(std::string(kCD) + "\\setup.exe")) << "the demo CD was not built";
    const std::string dest = kDest;
    std::vector<std::string> lines =
        runSetup(std::string(kCD) + "\\setup.exe", "--dest \"" + dest + "\" --nofolder --directx skip");
    ASSERT_TRUE(has(lines, "DONE exit=0")) << joined(lines);
    const std::string installed = "\"" + dest + "\\setup.exe\"";
    DeleteFileA((dest + "\\aerovale.exe").c_str());
    lines = runSetup(installed, "--dest \"" + dest + "\" --nofolder --directx skip");
    EXPECT_TRUE(has(lines, "PAGE Aerovale Setup:Reinstall")) << joined(lines);
    EXPECT_FALSE(has(lines, "DIALOG Install Error")) << joined(lines);
    EXPECT_TRUE(has(lines, "DONE exit=0")) << joined(lines);
    EXPECT_TRUE(exists(dest + "\\aerovale.exe"));

    const std::string marker = std::string(kCD) + "\\cd.aerovale.quorvex.vantorix";
    ASSERT_TRUE(MoveFileA(marker.c_str(), (marker + ".away").c_str()));
    lines = runSetup(installed, "--answer cancel");
    EXPECT_TRUE(has(lines, "DIALOG Aerovale Setup: Setup installs the game from the Aerovale CD. Please insert the "
                           "CD into drive D: and choose Retry."))
        << joined(lines);
    EXPECT_FALSE(has(lines, "PAGE")) << joined(lines);
    EXPECT_TRUE(has(lines, "DONE exit=0")) << joined(lines);
    EXPECT_EQ(removeThroughTheCopy(installed + " uninstall"), libraryText(12));
    EXPECT_FALSE(exists(dest));
    MoveFileA((marker + ".away").c_str(), marker.c_str());
}

// A disk that fills up part way (the harness's 16 MiB drive S:, which
// passes the free-space check): the failed installation leaves the disk as
// it was.
TEST_F(EndToEnd, FullDiskPartWayLeavesNothing)
{
    ASSERT_TRUE(exists(std::string(kCD) + "\\setup.exe")) << "the demo CD was not built";
    ULARGE_INTEGER available = {}, total = {};
    ASSERT_TRUE(GetDiskFreeSpaceExA("S:\\", &available, &total, nullptr));
    ASSERT_LT(total.QuadPart, 32ull << 20) << "S: is not the harness's small disk";
    ASSERT_GE(available.QuadPart, 15ull << 20);
    // More than the disk holds, copied last.
    writeFile(std::string(kCD) + "\\big.dat", std::string(20 << 20, 'x'));
    std::string config = readFile(std::string(kCD) + "\\d\\setup.cfg");
    writeFile(std::string(kCD) + "\\d\\setup.cfg", config + "\r\nCopyFile11 = big.dat\r\n");
    const std::string dest = "S:\\Aerovale";
    std::vector<std::string> lines =
        runSetup(std::string(kCD) + "\\setup.exe", "--dest \"" + dest + "\" --folder \"" + kFolder + "\" --directx skip");
    EXPECT_TRUE(has(lines, "DIALOG Install Error: Setup could not copy " + std::string(kCD) + "\\big.dat")) << joined(lines);
    std::string finish;
    for (const std::string& l : lines)
        if (l.find("DIALOG") == 0 && l.find("did NOT install") != std::string::npos) finish = l;
    EXPECT_NE(finish.find("nothing was left on your disk"), std::string::npos) << joined(lines);
    EXPECT_FALSE(exists(dest)) << listTree(dest);
    EXPECT_FALSE(exists(group));
    EXPECT_EQ(regString(regPathInstallDir), "<missing>");
    ULARGE_INTEGER after = {};
    ASSERT_TRUE(GetDiskFreeSpaceExA("S:\\", &after, nullptr, nullptr));
    EXPECT_EQ(after.QuadPart, available.QuadPart);
}

}  // namespace
