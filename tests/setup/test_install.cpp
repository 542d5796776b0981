// The installation engine on fixture CDs of the prefix's CD-ROM drive D:,
// with the message boxes and the DirectX question answered through the
// hooks: copy lists, markers, shortcuts, registry, uninstall entry, fonts,
// DirectX, progress, closing text and the saved options file; its failures;
// the demo that stays in place; the destination check and the install page.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>
#include <shlobj.h>
#include <string.h>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "o/BaseFile.h"
#include "o/config.h"
#include "o/runtime.h"
#include "o/staticString.h"
#include "setup/CopyProgress.h"
#include "setup/Install.h"
#include "setup/InstallPage.h"
#include "setup/InstallRecord.h"
#include "setup/pageProtocol.h"
#include "tests/setup/installFixtures.h"
#include "setup/InstallLists.h"
#include "tests/support/boxes.h"

namespace {

const char kDest[] = "C:\\avtest\\Aerovale Demo";
const char kFolder[] = "AV Engine Test";
const char kFontFile[] = "avenginetest.ttf";
// The name of the value under the Fonts registry key. Windows keeps the font's title there as the
// value name and its file name as the data, so the registry checks look up this text and expect
// kFontFile.
const char kFontName[] = "AV Engine Test Font (TrueType)";

// ---- Recording the status page --------------------------------------------

std::vector<int> positions;
// Filled by the two window procedures below as the engine drives the page, and emptied in SetUp. A
// test that installs several times finds the messages of all its runs here, one after the other.
std::vector<std::string> captions;
// The controls' own window procedures, saved when SetUp puts the recording ones in their place.
// The recorders pass each message on to them, so the page behaves as it would unobserved.
WNDPROC progressProc, captionProc;

// Notes each bar position as it is sent, repeats included, before the control handles it. The
// order in the vector is therefore the order in which the engine set the bar.
LRESULT CALLBACK recordProgress(HWND w, UINT m, WPARAM wp, LPARAM lp)
{
    if (m == PBM_SETPOS) positions.push_back((int)wp);
    return CallWindowProcA(progressProc, w, m, wp, lp);
}

// The text is copied into a string at once, because the pointer in a WM_SETTEXT message belongs to
// the sender and need not stay valid after the message returns.
LRESULT CALLBACK recordCaption(HWND w, UINT m, WPARAM wp, LPARAM lp)
{
    if (m == WM_SETTEXT) captions.push_back((const char*)lp);
    return CallWindowProcA(captionProc, w, m, wp, lp);
}

// What answerDirectX returns in place of the dialog: 1 installs DirectX, 0 skips it. SetUp puts it
// back to 0, so a test that says nothing about DirectX skips it.
int directXAnswer;
// Counts the questions, so that a test can tell "asked and skipped" from "not asked at all"; the
// answer alone would look the same in both cases.
int directXAsked;
INT_PTR answerDirectX(HWND)
{
    directXAsked++;
    return directXAnswer;
}

// The fields of a shortcut as read back from its file. They stay empty when the file cannot be
// loaded, so a broken shortcut fails the comparison with the expected path.
struct Link {
    std::string path, args, desc, workDir;
};

// Loads a .lnk file through the shell's own link object, so the test sees what Explorer would see
// and not the bytes of the file. COM must be initialised on the calling thread; otherwise the
// object cannot be created and an empty Link comes back.
Link readLink(const std::string& file)
{
    Link l;
    IShellLinkA* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA, (void**)&link)))
        return l;
    IPersistFile* persist = nullptr;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, (void**)&persist))) {
        wchar_t wide[MAX_PATH];
        // IPersistFile takes wide paths, while the tests build theirs in the ANSI code page.
        MultiByteToWideChar(CP_ACP, 0, file.c_str(), -1, wide, MAX_PATH);
        if (SUCCEEDED(persist->Load(wide, STGM_READ))) {
            char buf[MAX_PATH];
            // The buffer is emptied before each of the four queries. A query that fails and writes
            // nothing then yields an empty field instead of the text of the field before it.
            buf[0] = 0;
            // SLGP_RAWPATH asks for the path as it is stored, with any environment variables left
            // unexpanded, so the comparison is with what the engine wrote.
            link->GetPath(buf, MAX_PATH, nullptr, SLGP_RAWPATH);
            l.path = buf;
            buf[0] = 0;
            link->GetArguments(buf, MAX_PATH);
            l.args = buf;
            buf[0] = 0;
            link->GetDescription(buf, MAX_PATH);
            l.desc = buf;
            buf[0] = 0;
            link->GetWorkingDirectory(buf, MAX_PATH);
            l.workDir = buf;
        }
        persist->Release();
    }
    link->Release();
    return l;
}

std::string windowsDir()
{
    char buf[MAX_PATH];
    GetWindowsDirectoryA(buf, sizeof buf);
    return buf;
}

std::string fontPath()
{
    return windowsDir() + "\\fonts\\" + kFontFile;
}

// regPathFonts is joined with the value name directly, without a separator in between: the
// constant has to end with whatever divides key and value.
std::string fontRegPath()
{
    return std::string(regPathFonts) + kFontName;
}

// The fixture for all tests here. Each test gets a clean registry, no destination folder, cleared
// engine globals and a fresh status page that is never shown, whose progress bar and caption are
// subclassed so that the test can read back what the engine displayed. The engine works on
// globals, so whatever a test changes beyond what SetUp and TearDown reset, it has to put back
// itself.
class InstallEngine : public ::testing::Test {
protected:
    // Being a member, the recorder is in place before SetUp runs and stays until after TearDown.
    // Its count grows over the whole test, so tests with several cases compare it with the count
    // taken before each case.
    BoxRecorder boxes{IDOK};
    HWND parent = nullptr;
    // Created with parent as its parent window, so that destroying parent in TearDown takes the
    // page with it.
    HWND page = nullptr;

    static void SetUpTestSuite()
    {
        utilInit();
        loadShell();
        // The pages read the configuration when they are created.
        cdSource("engine", "");
    }

    void SetUp() override
    {
        // The hooks are reset first and the DirectX answer is installed afterwards; the other way
        // round the reset would bring the real question dialog back and the test would wait for a
        // click.
        resetInstallHooks();
        directXAnswer = 0;
        directXAsked = 0;
        directXQuestionHook = answerDirectX;
        // Values left by an earlier test would look like an earlier installation of the game,
        // which the engine treats differently from a first one.
        utilDeleteRegKey(regPathUninstallRoot);
        utilDeleteRegKey(regPathRoot);
        removeTree(kDest);
        removeTree(programsFolder() + "\\" + kFolder);
        // With both null the engine is asked for no destination and no start-menu folder, until a
        // test or a page stores a choice here.
        installDestDir = installDestStartFolder = nullptr;
        doMaximalInstall = 0;
        installedState = rebootRequired = 0;
        installedDestDir[0] = installedStartFolder[0] = 0;
        positions.clear();
        captions.clear();
        parent = CreateWindowA("STATIC", "", WS_POPUP, 0, 0, 640, 480, nullptr, nullptr, nullptr, nullptr);
        // The real status dialog with its real procedure, created modeless so that the test keeps
        // control and can call the engine with it directly.
        page = CreateDialogParamA(hResInstance, MAKEINTRESOURCEA(IDD_INSTALLSTATUS), parent, installStatDlgProc, 0);
        ASSERT_TRUE(page != nullptr);
        // The controls are subclassed after the dialog exists, so messages sent while it was being
        // created are not recorded. Each run's first entries come from the engine or from a page
        // message the test sends.
        progressProc = (WNDPROC)SetWindowLongPtrA(GetDlgItem(page, IDC_PROGRESS), GWLP_WNDPROC,
                                                  (LONG_PTR)recordProgress);
        captionProc = (WNDPROC)SetWindowLongPtrA(GetDlgItem(page, IDC_STAGECAPTION), GWLP_WNDPROC,
                                                 (LONG_PTR)recordCaption);
    }

    void TearDown() override
    {
        // The windows go first, then the global hooks and registry keys, and the queue is emptied
        // last, so that messages still waiting do not turn up in the next test.
        DestroyWindow(parent);
        resetInstallHooks();
        utilDeleteRegKey(regPathUninstallRoot);
        utilDeleteRegKey(regPathRoot);
        pumpMessages();
    }

    // Runs the engine on fresh heap copies of the two texts and returns its result: 1 for an
    // installed game, 0 for a failed or stopped run. The copies are not freed here, and the
    // globals installDestDir and installDestStartFolder are not touched. A null folder asks for no
    // start-menu entries.
    int install(const char* dest, const char* folder)
    {
        return performInstallation(page, heapText(dest), heapText(folder));
    }

    std::string finalText() { return windowText(GetDlgItem(page, IDC_FINALMESSAGE)); }
};

// ---- Copy lists -------------------------------------------------------------

TEST_F(InstallEngine, CopyListRules)
{
    struct Case {
        const char* name;
        const char* config;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    // The lists are read by number, and reading ends at the first number that is missing. In the
    // gap case 0 is found and 1 is not, so CopyFile2 is not looked at although other.txt is on the
    // CD. Every file that has to be absent does exist in the source, so its absence is due to the
    // list. The first case also expects d\setup.cfg, which the file table below does not name: it
    // comes from cdSource itself.
    const Case cases[] = {
        {"plain, pattern with a directory part, renamed",
         "CopyFile0 = readme.txt\r\nCopyFile1 = d\\*.cfg\r\nCopyFile2 = setupdemo.exe,setup.exe\r\n"
         "CopyFile3 = sub\\deep\\*.dat\r\n",
         {"readme.txt", "d\\setup.cfg", "d\\extra.cfg", "setup.exe", "sub\\deep\\x.dat"},
         {"setupdemo.exe", "d\\notes.txt", "other.txt", "x.dat"}},
        {"a gap ends the list", "CopyFile0 = readme.txt\r\nCopyFile2 = other.txt\r\n", {"readme.txt"}, {"other.txt"}},
        {"an entry equal to the one before ends the list",
         "CopyFile0 = readme.txt\r\nCopyFile1 = readme.txt\r\nCopyFile2 = other.txt\r\n", {"readme.txt"},
         {"other.txt"}},
        {"an entry equal to the first field of a renamed one ends the list",
         "CopyFile0 = setupdemo.exe,setup.exe\r\nCopyFile1 = setupdemo.exe\r\nCopyFile2 = other.txt\r\n",
         {"setup.exe"}, {"setupdemo.exe", "other.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cdSource("copylist", c.config,
                 {{"readme.txt", "read me"},
                  {"other.txt", "other"},
                  {"setupdemo.exe", "the setup program"},
                  {"d\\extra.cfg", "x = 1"},
                  {"d\\notes.txt", "notes"},
                  {"sub\\deep\\x.dat", "deep data"}});
        removeTree(kDest);
        // performFileCopy is called on its own here, without the step that creates directories, so
        // the folders that the entries copy into have to exist beforehand.
        makeDirs(std::string(kDest) + "\\d");
        makeDirs(std::string(kDest) + "\\sub\\deep");
        // The first argument is a pattern for the keyword, with the entry's number in place of %d:
        // CopyFile0, CopyFile1 and so on.
        performFileCopy("CopyFile%d", kDest);
        for (const std::string& f : c.present) EXPECT_TRUE(exists(std::string(kDest) + "\\" + f)) << f;
        for (const std::string& f : c.absent) EXPECT_FALSE(exists(std::string(kDest) + "\\" + f)) << f;
    }
    // The tree of the last case is still there. Its setup.exe has the content of setupdemo.exe,
    // which shows that the second field of an entry is the new name and the first one the file
    // that is read.
    EXPECT_EQ(readFile(std::string(kDest) + "\\setup.exe"), "the setup program");
}

// A directory or copy entry that names a place outside the game folder
// (a '..' part, a drive, a root) is refused with a message before anything
// is written: no destination, no file beside it, no registry entry, no
// start-menu folder.
TEST_F(InstallEngine, ListEntriesOutsideTheGameFolderAreRefused)
{
    struct Case {
        const char* lists;
        int maximal;
        const char* named;  // the entry the message names
    };
    // With C:\avtest\Aerovale Demo as the destination, ..\escaped.txt and d\..\..\escaped.txt both
    // lead to C:\avtest\escaped.txt, the place that is checked below. The first case and the last
    // one have a harmless entry ahead of the bad one, and still nothing may be written: the lists
    // have to be checked in full before the first entry is carried out.
    const Case cases[] = {
        {"MakeDir0 = d\\\r\nMakeDir1 = ..\\escaped\\\r\n", 0, "MakeDir1 = ..\\escaped\\"},
        {"CopyFile0 = ..\\escaped.txt\r\n", 0, "CopyFile0 = ..\\escaped.txt"},
        {"CopyFile0 = readme.txt,..\\escaped.txt\r\n", 0, "CopyFile0 = readme.txt,..\\escaped.txt"},
        {"CopyFile0 = readme.txt,d\\..\\..\\escaped.txt\r\n", 0, "CopyFile0 = readme.txt,d\\..\\..\\escaped.txt"},
        {"CopyFile0 = readme.txt,C:\\avtest\\escaped.txt\r\n", 0, "CopyFile0 = readme.txt,C:\\avtest\\escaped.txt"},
        {"CopyFile0 = readme.txt,\\avtest\\escaped.txt\r\n", 0, "CopyFile0 = readme.txt,\\avtest\\escaped.txt"},
        {"CopyFile0 = readme.txt,C:escaped.txt\r\n", 0, "CopyFile0 = readme.txt,C:escaped.txt"},
        {"CopyFile0 = readme.txt\r\nCopyFileMax0 = readme.txt,../escaped.txt\r\n", 1,
         "CopyFileMax0 = readme.txt,../escaped.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lists);
        // The CD really holds escaped.txt, so an entry that slipped through would find a file to
        // copy and the checks for it would notice.
        cdSource("outside", std::string(c.lists) + "uninstallProgName = setup.exe\r\nuninstallArgs = \" uninstall\"\r\n",
                 {{"readme.txt", "read me"}, {"escaped.txt", "escaped"}});
        removeTree(kDest);
        removeTree("C:\\avtest\\escaped");
        // Whatever an earlier run left outside the destination is removed first, or its presence
        // would be blamed on this case.
        DeleteFileA("C:\\avtest\\escaped.txt");
        doMaximalInstall = c.maximal;
        size_t before = boxes.count();
        EXPECT_EQ(install(kDest, kFolder), 0);
        ASSERT_EQ(boxes.count(), before + 1);
        EXPECT_EQ(boxes.last().text, std::string("The entry ") + c.named +
                                         " of the CD names a place outside the game folder. Nothing was installed.");
        EXPECT_FALSE(exists(kDest));
        EXPECT_FALSE(exists("C:\\avtest\\escaped.txt"));
        EXPECT_FALSE(exists("C:\\avtest\\escaped"));
        EXPECT_EQ(regString(regPathInstallDir), "<missing>");
        EXPECT_FALSE(exists(programsFolder() + "\\" + kFolder));
    }
    // The rule itself, which cdcheck reports by too.
    struct Name { const char* name; int leaves; };
    // The rule looks at the parts of the name and does not resolve them: d\..\x would end up
    // inside the folder, yet it counts as leaving it. Parts such as "..." and ".. " count too,
    // since Windows drops trailing dots and blanks from names. Two dots within a longer part, as
    // in a..b.txt, are an ordinary name, and so is an empty one.
    const Name names[] = {
        {"readme.txt", 0}, {"d\\setup.cfg", 0}, {"sub\\deep\\", 0}, {"a..b.txt", 0}, {".hidden", 0}, {"", 0},
        {"..", 1}, {"..\\x", 1}, {"d\\..\\x", 1}, {"d/../x", 1}, {"d\\...\\x", 1}, {"d\\.. \\x", 1},
        {"\\x", 1}, {"/x", 1}, {"\\\\server\\share\\x", 1}, {"C:\\x", 1}, {"C:x", 1},
    };
    for (const Name& n : names) EXPECT_EQ(listNameLeavesFolder(n.name), n.leaves) << n.name;
}

// The same CD is installed twice, minimal and then maximal. The CopyFileMax list must be carried
// out in the second run alone, and the registry has to remember which kind of installation was
// made.
TEST_F(InstallEngine, MaximalOnlyEntries)
{
    for (int maximal = 0; maximal <= 1; maximal++) {
        SCOPED_TRACE(maximal ? "maximal" : "minimal");
        cdSource("maximal", "MakeDir0 = d\r\nCopyFile0 = game.dat\r\nCopyFileMax0 = movies.dat\r\n",
                 {{"game.dat", "game"}, {"movies.dat", "movies"}});
        // Without this the second pass would install over the first one instead of into a new
        // folder.
        removeTree(kDest);
        doMaximalInstall = maximal;
        ASSERT_EQ(install(kDest, nullptr), 1);
        EXPECT_TRUE(exists(std::string(kDest) + "\\game.dat"));
        EXPECT_EQ(exists(std::string(kDest) + "\\movies.dat"), maximal == 1);
        // Starts at a value that neither pass expects, so that a missing registry value cannot
        // pass for the 0 of a minimal installation. The call below returns the size of the data, 4
        // bytes for a DWORD.
        int stored = -1;
        EXPECT_EQ(utilGetRegValue(regPathInstallMax, &stored, sizeof stored), 4);
        EXPECT_EQ(stored, maximal);
    }
}

// ---- The whole installation ---------------------------------------------------

const char kFullConfig[] =
    "MakeDir0 = d\r\n"
    "MakeDir1 = maps\\deep\r\n"
    "CopyFile0 = aerovale.exe\r\n"
    "CopyFile1 = d\\*.cfg\r\n"
    "CopyFile2 = cdreadme.txt,readme.txt\r\n"
    "Shortcut0 = notepad.exe,,Readme,Read me,.\r\n"
    "Shortcut1 = aerovale.exe,-window,Play,Play the game,maps\r\n"
    "DemoShortcut0 = aerovale.exe,diagnose,Diagnose,Test the network,.\r\n"
    "CDShortcut0 = setup.exe,,CD Setup,Setup from the CD,.\r\n"
    "InetShortcut0 = \"http://www.quorvex.example/aerovale/,Home Page\"\r\n"
    "InstallFont0 = avenginetest.ttf,AV Engine Test Font (TrueType)\r\n"
    "uninstallProgName = setup.exe\r\n"
    "uninstallArgs = \" uninstall\"\r\n";

// The CD's options file. The saved copy carries its header glued to the
// first line, so that line is a comment.
const char kOptions[] = "// Options of the installed game.\r\ndetail = high\r\n";

// The CD that goes with kFullConfig. The order matters: the reinstall test takes the font by its
// index, fullFiles()[3], so a new file belongs at the end.
std::vector<FixtureFile> fullFiles()
{
    // A real font from the build tree, since Windows has to accept the file when it is registered.
    // readFile gives the text "<missing>" for a file that is not there, which is why the full
    // installation checks for that first.
    std::string font = readFile(buildPath("demo-cd\\d\\avcourier.ttf"));
    return {{"aerovale.exe", "game"},
            {"setup.exe", "setup"},
            {"cdreadme.txt", "read me"},
            {"d\\avenginetest.ttf", font},
            {"d\\options.cfg", kOptions}};
}

// Takes back all three parts of an installed font: the loaded resource, the file in the fonts
// directory and the registry value. It may be called when none of them exists; the failing calls
// are then simply ignored.
void removeFont()
{
    // The font is unloaded before its file is deleted, because a font file that is in use may
    // refuse deletion.
    RemoveFontResourceA(fontPath().c_str());
    DeleteFileA(fontPath().c_str());
    char path[512];
    snprintf(path, sizeof path, "%s", fontRegPath().c_str());
    // The value is removed through the Win32 call: the registry paths name keys
    // and values but offer no value deletion.
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Fonts", 0, KEY_SET_VALUE,
                      &key) == ERROR_SUCCESS) {
        RegDeleteValueA(key, kFontName);
        RegCloseKey(key);
    }
}

// One complete run on a CD that uses nearly every kind of entry, checked part by part, followed by
// a second run over the result. The checks depend on the order: the second run starts from files
// that the test has changed on purpose after the first.
TEST_F(InstallEngine, FullInstallation)
{
    ASSERT_NE(readFile(buildPath("demo-cd\\d\\avcourier.ttf")), "<missing>");
    std::string src = cdSource("full", kFullConfig, fullFiles());
    // A font file left over from an aborted run would make the engine skip the font, as the second
    // half of this test shows, and the checks of the copy and the registry value would then fail.
    removeFont();
    std::string dest = kDest;
    std::string programs = programsFolder() + "\\" + kFolder + "\\";
    // This test passes the globals themselves instead of using install(), because it also checks
    // that the engine sets both to null when it is done.
    installDestDir = heapText(kDest);
    installDestStartFolder = heapText(kFolder);

    ASSERT_EQ(performInstallation(page, installDestDir, installDestStartFolder), 1);
    EXPECT_EQ(boxes.count(), 0u);
    EXPECT_TRUE(installDestDir == nullptr);
    EXPECT_TRUE(installDestStartFolder == nullptr);

    // Directories, copies and markers.
    EXPECT_TRUE(fileDirExists((dest + "\\maps\\deep").c_str()));
    EXPECT_EQ(readFile(dest + "\\aerovale.exe"), "game");
    EXPECT_EQ(readFile(dest + "\\readme.txt"), "read me");
    EXPECT_TRUE(exists(dest + "\\d\\setup.cfg"));
    // The two marker files are not on the CD; the engine writes them itself, with this fixed
    // content. The Asian-language marker is expected to be absent because the option for it is off
    // here.
    EXPECT_EQ(readFile(dest + "\\hd.aerovale.quorvex.vantorix"), "oink");
    EXPECT_EQ(readFile(dest + "\\d\\lang.english"), "oink");
    EXPECT_FALSE(exists(dest + "\\d\\asian"));

    // Shortcuts, loaded back.
    struct Expected {
        const char* file;
        std::string path, args, desc, workDir;
    };
    const Expected links[] = {
        {"Readme.lnk", dest + "\\notepad.exe", "", "Read me", dest + "\\.\\"},
        {"Play.lnk", dest + "\\aerovale.exe", "-window", "Play the game", dest + "\\maps\\"},
        {"Diagnose.lnk", dest + "\\aerovale.exe", "diagnose", "Test the network", dest + "\\.\\"},
        {"CD Setup.lnk", src + "setup.exe", "", "Setup from the CD", src + ".\\"},
    };
    for (const Expected& e : links) {
        SCOPED_TRACE(e.file);
        ASSERT_TRUE(exists(programs + e.file));
        Link l = readLink(programs + e.file);
        // Paths are compared without regard to case, as Windows treats them, since the shell may
        // hand them back in another case than they were stored. Arguments and description have to
        // match exactly.
        EXPECT_STRCASEEQ(l.path.c_str(), e.path.c_str());
        EXPECT_EQ(l.args, e.args);
        EXPECT_EQ(l.desc, e.desc);
        EXPECT_STRCASEEQ(l.workDir.c_str(), e.workDir.c_str());
    }
    EXPECT_EQ(readFile(programs + "Home Page.url"), "[InternetShortcut]\nURL=http://www.quorvex.example/aerovale/\n");

    // Registry and the uninstall entry; the program path holds a blank.
    EXPECT_EQ(regString(regPathInstallDir), dest);
    // The source is stored with its final backslash, the destination without one, each just as it
    // was given to the engine.
    EXPECT_EQ(regString(regPathCDDir), src);
    EXPECT_EQ(regString(regPathInstallGroup), kFolder);
    EXPECT_EQ(regString(regPathUninstallName), "Aerovale Demo2");
    // The blank between the closing quote and the argument comes from the configured text "
    // uninstall" itself, which the engine appends unchanged.
    EXPECT_EQ(regString(regPathUninstallString), "\"" + dest + "\\setup.exe\" uninstall");

    // The font.
    EXPECT_EQ(readFile(fontPath()), readFile(src + "d\\avenginetest.ttf"));
    EXPECT_EQ(regString(fontRegPath().c_str()), kFontFile);

    // Progress, captions, closing text and the outcome.
    // The steps' places, and between 12 and 25 the copy's bytes: the bar
    // never goes back.
    std::vector<int> steps;
    // The steps lie at eighths of 100 rounded down: 12.5 gives 12 and 37.5 gives 37. Everything
    // else in the list, such as a 17 sent while bytes are copied, is left out, and a step that was
    // set twice in a row is counted once. The check that the bar does not go back still covers
    // every position.
    for (size_t i = 0; i < positions.size(); i++) {
        if (i > 0) EXPECT_GE(positions[i], positions[i - 1]) << "the bar went back";
        if (positions[i] % 25 == 0 || positions[i] == 12 || positions[i] == 37 || positions[i] == 62 ||
            positions[i] == 87)
            if (steps.empty() || steps.back() != positions[i]) steps.push_back(positions[i]);
    }
    EXPECT_EQ(steps, (std::vector<int>{0, 12, 25, 37, 50, 62, 75, 87, 100}));
    for (const char* caption : {"Creating directories", "Copying files", "Creating local files", "Creating shortcuts",
                                "Setting up the registry", "Setting up uninstall", "Install Completed"})
        EXPECT_NE(std::find(captions.begin(), captions.end(), caption), captions.end()) << caption;
    EXPECT_EQ(finalText(), "The game has installed successfully.\n\nYou can play the game by selecting \"Aerovale\" "
                           "from the \"Start/Programs/AV Engine Test\" menu.");
    // The style bit is read because IsWindowVisible would answer no for every control here: it
    // also asks for visible parents, and the fixture's parent window is never shown.
    EXPECT_TRUE(GetWindowLongA(GetDlgItem(page, IDC_FINALMESSAGE), GWL_STYLE) & WS_VISIBLE);
    EXPECT_FALSE(GetWindowLongA(GetDlgItem(page, IDC_STAGECAPTION), GWL_STYLE) & WS_VISIBLE);
    EXPECT_FALSE(GetWindowLongA(GetDlgItem(page, IDC_PROGRESS), GWL_STYLE) & WS_VISIBLE);
    EXPECT_EQ(installedState, 1);
    EXPECT_EQ(rebootRequired, 0);
    // These copies outlive the two request strings, which are already null at this point, and so
    // can still tell where the game went.
    EXPECT_STREQ(installedDestDir, kDest);
    EXPECT_STREQ(installedStartFolder, kFolder);

    // The saved options file: enciphered, and readable by the store.
    std::string saved = readFile(dest + "\\d\\options.cfg");
    // The bytes at index 0 and 2 are looked at next, so a missing or truncated file has to end the
    // test here.
    ASSERT_GT(saved.size(), 3u);
    EXPECT_EQ(saved[0], 0);
    EXPECT_EQ(saved[2], 0);
    // The name given to the store is the prefix of its keywords: "detail" in the file is asked for
    // as "savedoptions.detail". The first three keys below are added by the installation, the last
    // one comes from the CD's own options file.
    Configuration options("savedoptions");
    options.addFile((dest + "\\d\\options.cfg").c_str());
    char value[512];
    const std::pair<const char*, std::string> keys[] = {
        {"savedoptions.InstallDir", dest},
        {"savedoptions.CDDir", src},
        {"savedoptions.currentLanguage", "english"},
        {"savedoptions.detail", "high"}};
    for (const auto& k : keys) {
        // Emptied for each key, so that a failed lookup does not leave the value of the key before
        // it.
        value[0] = 0;
        EXPECT_TRUE(options.getKeyword(k.first, value, sizeof value)) << k.first;
        EXPECT_EQ(std::string(value), k.second) << k.first;
    }
    options.clear();

    // The record names what the installation made and wrote below the
    // destination; the uninstall entry carries what the system's list shows.
    InstallRecord record;
    ASSERT_TRUE(readInstallRecord(kDest, record));
    EXPECT_EQ(record.destCreated, 1);
    // Compared in order. MakeDir1 names maps\deep in one go, but the record lists maps as well and
    // ahead of it: each folder that was really made, parents first. Read backwards, the list gives
    // an order in which the folders can be removed.
    EXPECT_EQ(record.folders, (std::vector<std::string>{"d", "maps", "maps\\deep"}));
    for (const char* f : {"aerovale.exe", "d\\setup.cfg", "d\\options.cfg", "readme.txt",
                          "hd.aerovale.quorvex.vantorix", "d\\lang.english"})
        EXPECT_NE(std::find(record.files.begin(), record.files.end(), f), record.files.end()) << f;
    EXPECT_EQ(record.fonts, (std::vector<std::string>{kFontFile}));
    // A '#' separates the key from the name of the value, so the value names below can simply be
    // appended.
    std::string uninstallKey = std::string(regPathUninstallRoot) + "#";
    EXPECT_EQ(regString((uninstallKey + "DisplayIcon").c_str()), dest + "\\aerovale.exe");
    EXPECT_EQ(regString((uninstallKey + "Publisher").c_str()), "Quorvex Entertainment");
    EXPECT_EQ(regString((uninstallKey + "InstallLocation").c_str()), dest);
    for (const char* v : {"EstimatedSize", "NoModify", "NoRepair"}) {
        DWORD type = 0, data = 0;
        EXPECT_EQ(utilGetRegData((uninstallKey + v).c_str(), &data, sizeof data, &type), 4) << v;
        EXPECT_EQ(type, (DWORD)REG_DWORD) << v;
        // The estimated size is in kilobytes, rounded up: 1024 recorded bytes give 1 and 1025 give
        // 2. The other two values are flags and have to be 1.
        EXPECT_EQ(data, std::string(v) == "EstimatedSize" ? (DWORD)((record.bytes + 1023) / 1024) : 1u) << v;
    }

    // Installing again over it: markers that exist are kept, a font whose
    // file is in the fonts directory is neither copied nor registered again.
    writeFile(dest + "\\hd.aerovale.quorvex.vantorix", "kept");
    writeFile(dest + "\\d\\lang.english", "kept");
    RemoveFontResourceA(fontPath().c_str());
    // This is not a font at all. The engine goes by the existence of the file, not by its content,
    // and the check below shows that it leaves the file alone.
    writeFile(fontPath(), "already here");
    HKEY key;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Fonts", 0,
                            KEY_SET_VALUE, &key),
              ERROR_SUCCESS);
    // With the value gone, a second registration would show up as its return.
    RegDeleteValueA(key, kFontName);
    RegCloseKey(key);
    ASSERT_EQ(install(kDest, kFolder), 1);
    EXPECT_EQ(readFile(dest + "\\hd.aerovale.quorvex.vantorix"), "kept");
    EXPECT_EQ(readFile(dest + "\\d\\lang.english"), "kept");
    EXPECT_EQ(readFile(fontPath()), "already here");
    EXPECT_EQ(regString(fontRegPath().c_str()), "<missing>");

    // TearDown knows nothing of fonts or start-menu folders, so the test removes both itself; the
    // font would otherwise stay installed in Windows.
    removeFont();
    removeTree(programsFolder() + "\\" + kFolder);
}

// Without a start-menu folder the whole shortcut step has to drop out: no folder, no group in the
// registry, no caption, and a closing text that names the directory instead of a menu.
TEST_F(InstallEngine, WithoutStartFolderNoShortcutsNorGroup)
{
    cdSource("nofolder", "MakeDir0 = d\r\nShortcut0 = notepad.exe,,Readme,Read me,.\r\n");
    // A source with the Asian-language marker passes it on.
    globalAerovaleOptions.asian = 1;
    int result = install(kDest, nullptr);
    // Put back before the first assertion, because a failing ASSERT leaves the test at once and
    // the option would then stay on for the tests that follow.
    globalAerovaleOptions.asian = 0;
    ASSERT_EQ(result, 1);
    EXPECT_EQ(readFile(std::string(kDest) + "\\d\\asian"), "oink");
    EXPECT_EQ(regString(regPathInstallGroup), "<missing>");
    EXPECT_FALSE(exists(programsFolder() + "\\" + kFolder));
    EXPECT_EQ(std::find(captions.begin(), captions.end(), "Creating shortcuts"), captions.end());
    EXPECT_EQ(finalText(), std::string("The game has installed successfully.\n\nYou can play the game by running "
                                       "\"Aerovale\" from the \"") + kDest + "\" directory.");
    EXPECT_STREQ(installedStartFolder, "");
    // Without both uninstall keywords there is no uninstall entry.
    EXPECT_EQ(regString(regPathUninstallString), "<missing>");
}

// ---- DirectX -------------------------------------------------------------------

TEST_F(InstallEngine, DirectXResults)
{
    // The library takes its orders from two environment variables: AV_DSETUP_RESULT is what
    // DirectXSetupA returns, and AV_DSETUP_LOG names the file in which the call is noted. That is
    // how the test sees whether and with what it was called.
    std::string dll = readFile(buildPath("demo\\dsetup.dll"));
    ASSERT_NE(dll, "<missing>");
    std::string log = buildPath("tests\\setup\\dsetup.log");
    struct Case {
        const char* name;
        int answer;            // the question: 1 install, 0 skip
        bool library;          // dsetup.dll present in directX
        const char* result;    // what DirectXSetupA returns
        int reboot;
        const char* box;       // expected message, or null
    };
    // A result of 1 asks for a restart, 0 is plain success and a negative one is a failure that is
    // reported with its code. A library that cannot be loaded is reported as -1, whatever the
    // variable says. In every case the installation itself still succeeds, since DirectX comes on
    // top of an installed game.
    const Case cases[] = {
        {"restart needed", 1, true, "1", 1, nullptr},
        {"success", 1, true, "0", 0, nullptr},
        {"failure code", 1, true, "-7", 0, "Failed to setup DirectX; error code -7"},
        {"library missing", 1, false, "0", 0, "Failed to setup DirectX; error code -1"},
        {"skipped", 0, true, "1", 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The readme makes sure that the directX folder exists even in the case without the
        // library. The folder is what triggers the question, as the next test shows from the other
        // side.
        std::vector<FixtureFile> files = {{"directX\\readme.txt", "DirectX"}};
        if (c.library) files.push_back({"directX\\dsetup.dll", dll});
        std::string src = cdSource("directx", "MakeDir0 = d\r\n", files);
        removeTree(kDest);
        // The log of the case before must go, because a missing log is the proof that the library
        // was not called.
        DeleteFileA(log.c_str());
        SetEnvironmentVariableA("AV_DSETUP_RESULT", c.result);
        SetEnvironmentVariableA("AV_DSETUP_LOG", log.c_str());
        // The current directory belongs to the whole process; it is noted here and has to be the
        // same after the installation, whatever the DirectX step did in between.
        char before[MAX_PATH];
        GetCurrentDirectoryA(sizeof before, before);
        directXAnswer = c.answer;
        directXAsked = 0;
        size_t boxesBefore = boxes.count();

        ASSERT_EQ(install(kDest, nullptr), 1);
        EXPECT_EQ(directXAsked, 1);
        EXPECT_EQ(rebootRequired, c.reboot);
        bool sentence = finalText().find("\nDue to Microsoft's DirectX, you will need to reboot before playing the "
                                         "game.\n\n") != std::string::npos;
        EXPECT_EQ(sentence, c.reboot == 1);
        if (c.box) {
            ASSERT_EQ(boxes.count(), boxesBefore + 1);
            EXPECT_EQ(boxes.last().text, c.box);
            EXPECT_EQ(boxes.last().caption, "Install Error");
            EXPECT_TRUE(boxes.last().flags & MB_ICONERROR);
        } else {
            EXPECT_EQ(boxes.count(), boxesBefore);
        }
        bool called = c.answer && c.library;
        EXPECT_EQ(readFile(log), called ? "DirectXSetupA " + src + "directX\\ a3f 0\n" : "<missing>");
        char after[MAX_PATH];
        GetCurrentDirectoryA(sizeof after, after);
        EXPECT_STREQ(after, before);
    }
    // Environment variables also belong to the whole process and would reach every later test that
    // loads the library.
    SetEnvironmentVariableA("AV_DSETUP_RESULT", nullptr);
    SetEnvironmentVariableA("AV_DSETUP_LOG", nullptr);
    DeleteFileA(log.c_str());
}

TEST_F(InstallEngine, NoDirectXFolderNoQuestion)
{
    cdSource("nodirectx", "MakeDir0 = d\r\n");
    ASSERT_EQ(install(kDest, nullptr), 1);
    EXPECT_EQ(directXAsked, 0);
}

// The real question dialog, answered by clicking its buttons.
HWND questionDialog;
std::string questionText;
// The button to press. It has to be set before the timer starts, because the callback below runs
// while the dialog has control and takes no argument for it.
int questionButton;

// "#32770" is the window class of every Windows dialog, so the fixture's status page has it too;
// the text control tells the question apart from it. FALSE ends the search at the first match.
BOOL CALLBACK findDialog(HWND w, LPARAM)
{
    char cls[32];
    GetClassNameA(w, cls, sizeof cls);
    if (strcmp(cls, "#32770") || !GetDlgItem(w, IDC_DX_TEXT)) return TRUE;
    questionDialog = w;
    return FALSE;
}

// Runs from the dialog's own message loop, because the test itself is stuck in the modal call
// until the dialog closes. As long as the dialog does not exist it returns and waits for the next
// tick; once found, the timer is stopped so that the button is clicked once.
void CALLBACK clickQuestion(HWND, UINT, UINT_PTR id, DWORD)
{
    questionDialog = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), findDialog, 0);
    if (!questionDialog) return;
    KillTimer(nullptr, id);
    // Read before the click, as the control is gone once the dialog has closed.
    questionText = windowText(GetDlgItem(questionDialog, IDC_DX_TEXT));
    HWND button = GetDlgItem(questionDialog, questionButton);
    // Posted and not sent, so that this callback has returned before the dialog handles the click
    // and ends.
    PostMessageA(questionDialog, WM_COMMAND, MAKEWPARAM(questionButton, BN_CLICKED), (LPARAM)button);
}

TEST_F(InstallEngine, DirectXQuestionDialog)
{
    // SetUp replaced the question by a fixed answer; the reset brings the real dialog back, which
    // is the thing under test here.
    resetInstallHooks();
    const std::pair<int, INT_PTR> answers[] = {{IDC_DX_INSTALL, 1}, {IDC_DX_SKIP, 0}};
    for (const auto& a : answers) {
        questionButton = a.first;
        questionText.clear();
        SetTimer(nullptr, 0, 50, clickQuestion);
        EXPECT_EQ(directXQuestionHook(parent), a.second);
        EXPECT_EQ(questionText,
                  "Aerovale requires Microsoft's DirectX to run in fullscreen mode. Clicking \"Install DirectX\" below "
                  "will install DirectX onto your computer.\n\nThe installation may overwrite your current video "
                  "drivers. If you know you already have DirectX installed and want to keep your current video "
                  "drivers, click \"Skip DirectX\" below.\n");
    }
}

// ---- Failures ------------------------------------------------------------------

BOOL WINAPI littleSpace(LPCSTR, LPDWORD sectorsPerCluster, LPDWORD bytesPerSector, LPDWORD freeClusters,
                        LPDWORD totalClusters)
{
    *sectorsPerCluster = 1;
    *bytesPerSector = 512;
    *freeClusters = 2;
    *totalClusters = 100;
    // 1 sector of 512 bytes per cluster and 2 free clusters make the 1024 bytes that the message
    // names, far below the 15728640 of a minimal installation.
    return TRUE;
}

// Goes through the ways in which an installation can fail, one per case, and checks that each
// gives exactly one message. Apart from the internet shortcut, each failure has to leave neither
// files nor registry values behind.
TEST_F(InstallEngine, FailuresReportAndLeaveRegistryAlone)
{
    const std::string dest = kDest;
    const std::string src = "D:\\avtest\\failures\\";
    const std::string missingFont = windowsDir() + "\\fonts\\avmissingfont.ttf";
    struct Case {
        const char* name;
        const char* dest;
        const char* config;
        bool littleSpace;
        std::string box;
        int result;
        bool registered;  // the game is installed and recorded
    };
    // Each failure is built from ordinary files. "blocker" is a file, so no directory can be made
    // below it. The marker case lacks MakeDir0, so there is no d to write lang.english into. In
    // the options case a directory already has the name of the file to be saved. The internet
    // shortcut names a subfolder "nowhere" that nobody creates.
    const Case cases[] = {
        {"destination on the CD-ROM", "D:\\avtest\\target", "MakeDir0 = d\r\n", false,
         "The destination D:\\avtest\\target is on a CD-ROM. You cannot install to a CD-ROM.", 0, false},
        {"too little space", kDest, "MakeDir0 = d\r\n", true,
         "Minimal install required 15728640 bytes of free disk space.\nC:\\ has 1024 bytes free", 0, false},
        {"directory that cannot be created", kDest, "MakeDir0 = d\r\nMakeDir1 = blocker\\sub\r\n", false,
         "Could not create directory " + dest + "\\blocker\\sub\\. It this disk-drive read-only?\n", 0, false},
        {"marker that cannot be written", kDest, "CopyFile0 = readme.txt\r\n", false,
         "Unable to create a file on the local drive (" + dest + "\\d\\lang.english)\n", 0, false},
        {"file that cannot be copied: the list stops, nothing is recorded", kDest,
         "MakeDir0 = d\r\nCopyFile0 = readme.txt\r\nCopyFile1 = missing.txt\r\nCopyFile2 = later.txt\r\n", false,
         "Setup could not copy " + src + "missing.txt\nto " + dest + "\\missing.txt.\nThe installation is not complete.",
         0, false},
        {"font that cannot be copied is not registered", kDest,
         "MakeDir0 = d\r\nInstallFont0 = avmissingfont.ttf,AV Missing Font (TrueType)\r\n", false,
         "Setup could not copy " + src + "d\\avmissingfont.ttf\nto " + missingFont +
             ".\nThe installation is not complete.",
         0, false},
        // D:\avtest\failures\ and a name of 240 characters: 259, more than
        // a path holds. The match is reported, never copied under a shorter name.
        {"pattern match whose path does not fit", kDest, "MakeDir0 = d\r\nCopyFile0 = *.lng\r\n", false,
         "The path of *.lng is too long. The file was not copied.", 0, false},
        {"options file that cannot be saved", kDest, "MakeDir0 = d\\options.cfg\r\n", false,
         "Unable to create a file on the local drive (" + dest + "\\d\\options.cfg)\n", 0, false},
        // A shortcut is a convenience: reported, and the game is installed.
        {"internet shortcut that cannot be written", kDest,
         "MakeDir0 = d\r\nInetShortcut0 = \"http://www.quorvex.example/,nowhere\\Home Page\"\r\n", false,
         "Unable to create a file on the local drive (" + programsFolder() + "\\" + kFolder +
             "\\nowhere\\Home Page.url)\n",
         1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cdSource("failures", c.config,
                 {{"readme.txt", "read me"}, {"later.txt", "later"}, {std::string(236, 'l') + ".lng", "long"}});
        utilDeleteRegKey(regPathUninstallRoot);
        utilDeleteRegKey(regPathRoot);
        removeTree(kDest);
        makeDirs(kDest);
        // An earlier installation of the game, so that the folder is used as it is.
        writeFile(dest + "\\hd.aerovale.quorvex.vantorix", "oink");
        writeFile(dest + "\\blocker", "a file where a directory should be");
        diskFreeSpaceHook = c.littleSpace ? littleSpace : GetDiskFreeSpaceA;
        // Cleared for each case, because the check below compares it with this case's result and a
        // successful case would leave a 1.
        installedState = 0;
        size_t before = boxes.count();

        EXPECT_EQ(install(c.dest, kFolder), c.result);
        ASSERT_EQ(boxes.count(), before + 1);
        EXPECT_EQ(boxes.last().text, c.box);
        EXPECT_EQ(boxes.last().caption, "Install Error");
        EXPECT_EQ(regString(regPathInstallDir), c.registered ? dest : "<missing>");
        EXPECT_EQ(installedState, c.result);
        EXPECT_EQ(finalText().find("installed successfully") != std::string::npos, c.result == 1);
        // A plain file is asked for, because one of the cases creates a directory of this name,
        // which must not count as saved options.
        EXPECT_EQ(exists(dest + "\\d\\options.cfg") && !fileDirExists((dest + "\\d\\options.cfg").c_str()),
                  c.result == 1);
        EXPECT_FALSE(exists(dest + "\\later.txt"));
        // A failed run is rolled back: the folder is as it was before.
        if (c.result == 0 && c.dest == kDest && !c.littleSpace) {
            // Reached by the cases that failed after the destination and its free space were
            // accepted. The condition compares pointers, which works because the table holds kDest
            // itself and not a copy of its text.
            EXPECT_NE(finalText().find("not installed; nothing was left on your disk"), std::string::npos)
                << finalText();
            EXPECT_FALSE(exists(dest + "\\readme.txt"));
            EXPECT_FALSE(exists(dest + "\\d"));
            EXPECT_FALSE(exists(dest + "\\install.rec"));
            // The marker and the blocker were there before the run, so undoing it must not touch
            // them, although it removes everything the run added beside them.
            EXPECT_EQ(readFile(dest + "\\hd.aerovale.quorvex.vantorix"), "oink");
            EXPECT_EQ(readFile(dest + "\\blocker"), "a file where a directory should be");
            EXPECT_FALSE(exists(programsFolder() + "\\" + kFolder));
            EXPECT_EQ(regString(regPathUninstallString), "<missing>");
        }
        EXPECT_FALSE(exists(missingFont));
        EXPECT_EQ(regString((std::string(regPathFonts) + "AV Missing Font (TrueType)").c_str()), "<missing>");
        // The page is used again for the next case, which would otherwise find this case's closing
        // text if it set none of its own.
        ShowWindow(GetDlgItem(page, IDC_FINALMESSAGE), SW_HIDE);
        SetDlgItemTextA(page, IDC_FINALMESSAGE, "");
    }
    removeTree(programsFolder() + "\\" + kFolder);
    removeTree(kDest);
}

// A reinstall that fails puts the earlier installation back as it was: the
// files it replaced, its record, its registry values and its shortcuts; a
// folder and a start-menu folder that the failed run made go again.
TEST_F(InstallEngine, FailedReinstallLeavesTheEarlierInstallationAsItWas)
{
    // The first installation is the state to be kept. What matters of it is read into strings
    // below, and after each failed reinstall the same places are read again and compared with
    // them.
    std::string src = cdSource("rollback", kFullConfig, fullFiles());
    removeFont();
    const std::string dest = kDest;
    const std::string group = programsFolder() + "\\" + kFolder;
    ASSERT_EQ(install(kDest, kFolder), 1);
    removeFont();  // so that the reinstall installs it again
    const std::string record = readFile(dest + "\\install.rec");
    const std::string links = regString(regPathInstallGroupLinks);
    const std::string readme = readFile(group + "\\Readme.lnk");

    struct Case {
        const char* name;
        const char* dest;
        const char* folder;
        const char* extra;  // the entry that fails
    };
    const std::string otherDest = "C:\\avtest\\Other Place\\Aerovale";
    // The status page says before it starts that a reinstall elsewhere
    // takes the earlier copy away; into the same folder it says nothing.
    for (const char* where : {otherDest.c_str(), kDest}) {
        installDestDir = heapText(where);
        installDestStartFolder = nullptr;
        // Showing the page fills in the summary and also posts the start of an installation. Just
        // the summary is wanted here.
        SendMessageA(page, WM_PAGE_SHOWN, 0, 0);
        std::string summary = windowText(GetDlgItem(page, IDC_INSTALLSUMMARY));
        EXPECT_EQ(summary.find("The earlier installation in " + dest + " is removed once this one is complete.") !=
                      std::string::npos,
                  where != std::string(kDest))
            << summary;
        MSG m;
        // Takes the posted start out of the queue. Left there, it would begin an installation of
        // its own as soon as messages are handled, which happens during the copy of the runs
        // below.
        while (PeekMessageA(&m, page, WM_INSTALL_START, WM_INSTALL_START, PM_REMOVE)) {
        }
        kFree(installDestDir);
        installDestDir = nullptr;
    }
    // The failing entry carries the next free number of its list: CopyFile3 after CopyFile0 to 2,
    // InstallFont1 after InstallFont0. A higher number would leave a gap, the list would end
    // before it, and the run would succeed.
    const Case cases[] = {
        {"a copy fails, same folder", kDest, kFolder, "CopyFile3 = missing.txt\r\n"},
        {"a font fails after the registry, another folder and start-menu folder", otherDest.c_str(),
         "AV Engine Test Two", "InstallFont1 = avmissing.ttf,AV Missing (TrueType)\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The game file differs from the installed one, so that a file which was replaced and not
        // put back shows. The other files may stay the same.
        cdSource("rollback", std::string(kFullConfig) + c.extra,
                 {{"aerovale.exe", "game, second edition"}, {"setup.exe", "setup"}, {"cdreadme.txt", "read me"},
                  {"d\\avenginetest.ttf", fullFiles()[3].content}, {"d\\options.cfg", kOptions}});
        removeTree("C:\\avtest\\Other Place");
        size_t before = boxes.count();
        EXPECT_EQ(install(c.dest, c.folder), 0);
        EXPECT_EQ(boxes.count(), before + 1);
        EXPECT_NE(finalText().find("nothing was left on your disk"), std::string::npos) << finalText();
        EXPECT_EQ(readFile(dest + "\\aerovale.exe"), "game");
        EXPECT_EQ(readFile(dest + "\\install.rec"), record);
        EXPECT_EQ(regString(regPathInstallDir), dest);
        EXPECT_EQ(regString(regPathInstallGroup), kFolder);
        EXPECT_EQ(regString(regPathInstallGroupLinks), links);
        EXPECT_EQ(regString(regPathUninstallString), "\"" + dest + "\\setup.exe\" uninstall");
        EXPECT_EQ(readFile(group + "\\Readme.lnk"), readme);
        // Not just the game's own folder but the one above it has to be gone, since the failed run
        // made both.
        EXPECT_FALSE(exists("C:\\avtest\\Other Place"));
        EXPECT_FALSE(exists(programsFolder() + "\\AV Engine Test Two"));
        // The font was removed after the first installation, so for the second case this shows
        // that InstallFont0, which had already succeeded when InstallFont1 failed, is undone as
        // well.
        EXPECT_FALSE(exists(fontPath()));
        EXPECT_EQ(regString(fontRegPath().c_str()), "<missing>");
    }
    removeFont();
    removeTree(group);
}

// A reinstall keeps the player's settings and takes from the CD only what
// the player's file lacks.
TEST_F(InstallEngine, PlayersOptionsSurviveAReinstall)
{
    const std::string dest = kDest;
    cdSource("options", "MakeDir0 = d\r\nCopyFile0 = d\\*.cfg\r\n",
             {{"d\\options.cfg", "// The CD's options.\r\ndetail = high\r\nsound = on\r\n"}});
    ASSERT_EQ(install(kDest, nullptr), 1);
    // Takes the place of the saved file as if the player had edited it: one setting changed, one
    // that the CD does not know, and an InstallDir that points elsewhere. It is plain text, so the
    // engine has to read that form as well as its own enciphered one.
    writeFile(dest + "\\d\\options.cfg", "detail = low\r\nvolume = 3\r\nInstallDir = C:\\elsewhere\r\n");
    // The second CD has a new option. The copy list also matches d\options.cfg, so the player's
    // file has to survive both the copy and the saving of the options.
    cdSource("options", "MakeDir0 = d\r\nCopyFile0 = d\\*.cfg\r\n",
             {{"d\\options.cfg", "// The CD's options.\r\ndetail = high\r\nsound = on\r\nnewoption = yes\r\n"}});
    ASSERT_EQ(install(kDest, nullptr), 1);
    for (int pass = 0; pass < 2; pass++) {
        SCOPED_TRACE(pass ? "after a second reinstall" : "after the reinstall");
        Configuration options("kept");
        options.addFile((dest + "\\d\\options.cfg").c_str());
        // Who wins, key by key: detail stays at the player's "low" against the CD's "high", volume
        // is kept though the CD lacks it, sound and newoption are filled in from the CD, and
        // InstallDir is set to the real destination whatever the file said.
        const std::pair<const char*, std::string> keys[] = {{"kept.detail", "low"},
                                                            {"kept.volume", "3"},
                                                            {"kept.sound", "on"},
                                                            {"kept.newoption", "yes"},
                                                            {"kept.InstallDir", dest}};
        for (const auto& k : keys) {
            char value[512] = "";
            EXPECT_TRUE(options.getKeyword(k.first, value, sizeof value)) << k.first;
            EXPECT_EQ(std::string(value), k.second) << k.first;
        }
        options.clear();
        // Saved again, nothing is added twice.
        if (pass == 0) ASSERT_EQ(install(kDest, nullptr), 1);
    }
    // The keyword lookup above would not notice a key that stands in the file twice. Here the text
    // of the file is fetched as one section and searched directly.
    Configuration raw("raw");
    raw.addSection("all");
    raw.addFile((dest + "\\d\\options.cfg").c_str());
    int length = 0;
    const char* body = raw.getSection("all", length);
    ASSERT_TRUE(body != nullptr);
    // Built from the length that getSection reports, so nothing depends on a terminator after the
    // section.
    std::string text(body, (size_t)length);
    for (const char* key : {"newoption", "detail", "InstallDir"})
        EXPECT_EQ(text.find(key), text.rfind(key)) << key << " in " << text;
    raw.clear();
}

// ---- A demo that stays in place ------------------------------------------------

TEST_F(InstallEngine, DemoWithoutDestinationThroughTheStatusPage)
{
    // A source on the hard disk is no CD: nothing is created or copied
    // elsewhere, the demo list copies within the source directory.
    std::string src = makeSource("C:\\avtest\\demo-source",
                                 "MakeDir0 = shouldnotexist\r\nCopyFile0 = readme.txt\r\n"
                                 "DemoCopyFile0 = cdreadme.txt,readme.txt\r\n",
                                 {{"cdreadme.txt", "read me"}, {"d\\options.cfg", kOptions}});
    removeTree(kDest);
    // Takes the place of the wizard's main window, to which the page posts when it has finished.
    // The global is put back at the end, before this window is destroyed.
    HWND main = CreateWindowA("STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    HWND previousMain = hMainWnd;
    hMainWnd = main;
    installDestDir = nullptr;
    installDestStartFolder = nullptr;
    doMaximalInstall = 1;

    // Page activation: the summary, both buttons disabled, the start posted.
    SetWindowLongPtrA(page, DWLP_MSGRESULT, 0);
    SendMessageA(page, WM_PAGE_SHOWN, 0, 0);
    // Dialog procedures return such results through DWLP_MSGRESULT. Both flags together keep the
    // player on this page while the installation runs.
    EXPECT_EQ(GetWindowLongPtrA(page, DWLP_MSGRESULT), PAGE_NO_BACK | PAGE_NO_NEXT);
    EXPECT_EQ(windowText(GetDlgItem(page, IDC_INSTALLSUMMARY)),
              "Installing to: Current location\n\nStart Folder: none\n");
    MSG m;
    // The installation does not run inside WM_PAGE_SHOWN but starts from a posted message. The
    // test takes that message out and dispatches it by hand, so the whole installation is over
    // when DispatchMessage returns.
    ASSERT_TRUE(PeekMessageA(&m, page, WM_INSTALL_START, WM_INSTALL_START, PM_REMOVE));
    DispatchMessageA(&m);
    // The wizard may go on (enable Next), not back.
    ASSERT_TRUE(PeekMessageA(&m, main, WM_PAGE_ENABLENEXT, WM_PAGE_ENABLEBACK, PM_REMOVE));
    // The peek accepts a range that reaches up to the Back message, so a Back message queued ahead
    // of this one would be caught here.
    EXPECT_EQ(m.message, (UINT)WM_PAGE_ENABLENEXT);
    EXPECT_EQ(m.wParam, 1u);

    // The file comes from DemoCopyFile0, which renames cdreadme.txt. The ordinary CopyFile0 names
    // a readme.txt that the source does not have, and would have led to a message.
    EXPECT_EQ(readFile(src + "readme.txt"), "read me");
    EXPECT_FALSE(exists(src + "shouldnotexist"));
    EXPECT_FALSE(exists(kDest));
    EXPECT_EQ(readFile(src + "hd.aerovale.quorvex.vantorix"), "oink");
    // With no destination the source directory itself is recorded as the place of the game, final
    // backslash included.
    EXPECT_EQ(regString(regPathInstallDir), src);
    EXPECT_STREQ(installedDestDir, src.c_str());
    EXPECT_EQ(finalText(), "The game has installed successfully.\n\nYou can play the game by running \"Aerovale\" "
                           "from the \"" + src + "\" directory.");
    Configuration options("demooptions");
    options.addFile((src + "d\\options.cfg").c_str());
    char value[512] = "";
    EXPECT_TRUE(options.getKeyword("demooptions.InstallDir", value, sizeof value));
    EXPECT_EQ(std::string(value), src);
    options.clear();

    hMainWnd = previousMain;
    DestroyWindow(main);
    removeTree("C:\\avtest\\demo-source");
}

// ---- The destination check -------------------------------------------------------

DWORD freeClustersToReport;
// FALSE makes chosenSpace act as a drive that cannot be queried, although it fills in its numbers
// all the same.
BOOL reportSpace;
std::string spaceRoot;  // the root that the check asked about
// Reports a disk with clusters of 8 * 512 = 4096 bytes and as many free ones as the test asks for,
// and notes which root it was asked about.
BOOL WINAPI chosenSpace(LPCSTR root, LPDWORD sectorsPerCluster, LPDWORD bytesPerSector, LPDWORD freeClusters,
                        LPDWORD totalClusters)
{
    spaceRoot = root ? root : "";
    *sectorsPerCluster = 8;
    *bytesPerSector = 512;
    *freeClusters = freeClustersToReport;
    *totalClusters = 0xFFFFFFFF;
    return reportSpace;
}

TEST_F(InstallEngine, ValidateDestDirSizes)
{
    cdSource("validate", "");
    diskFreeSpaceHook = chosenSpace;
    struct Case {
        const char* name;
        int maximal;
        DWORD clusters;  // of 4096 bytes
        BOOL queried;
        int accepted;
        const char* box;
    };
    // 3840 clusters of 4096 bytes are exactly the 15728640 that a minimal installation needs, so
    // the limit itself is accepted and one cluster less is not. 0x100100 clusters are 4296015872
    // bytes; in 32 bits just 1048576 would remain, and the maximal installation would be refused.
    // A failed query counts as 0 bytes free, whatever number came with it.
    const Case cases[] = {
        {"15 MiB free, minimal", 0, 3840, TRUE, 1, nullptr},
        {"one cluster less, minimal", 0, 3839, TRUE, 0,
         "Minimal install required 15728640 bytes of free disk space.\nC:\\ has 15724544 bytes free"},
        {"15 MiB free, maximal", 1, 3840, TRUE, 0,
         "Maximal install requires 31457280 bytes of free disk space.\nC:\\ has 15728640 bytes free"},
        {"30 MiB free, maximal", 1, 7680, TRUE, 1, nullptr},
        {"4 GiB and 1 MiB free: not wrapped to 1 MiB", 1, 0x100100, TRUE, 1, nullptr},
        {"drive that cannot be queried", 0, 100000, FALSE, 0,
         "Minimal install required 15728640 bytes of free disk space.\nC:\\ has 0 bytes free"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        doMaximalInstall = c.maximal;
        freeClustersToReport = c.clusters;
        reportSpace = c.queried;
        size_t before = boxes.count();
        EXPECT_EQ(validateDestDir(parent, "C:\\Games\\Aerovale"), c.accepted);
        if (c.box) {
            ASSERT_EQ(boxes.count(), before + 1);
            EXPECT_EQ(boxes.last().text, c.box);
            EXPECT_EQ(boxes.last().caption, "Install Error");
            EXPECT_EQ(boxes.last().owner, parent);
        } else {
            EXPECT_EQ(boxes.count(), before);
        }
    }
    size_t before = boxes.count();
    // No destination means that the game stays where it is, so there is nothing to measure and no
    // message.
    EXPECT_EQ(validateDestDir(parent, nullptr), 1);
    EXPECT_EQ(boxes.count(), before);

    // A network destination is measured on its share, not on the server.
    freeClustersToReport = 100;
    reportSpace = TRUE;
    doMaximalInstall = 0;
    // 100 clusters are 409600 bytes, too little on purpose: the refusal brings up a message, and
    // with it the root that was measured.
    EXPECT_EQ(validateDestDir(parent, "\\\\avserver\\games\\Aerovale"), 0);
    EXPECT_EQ(spaceRoot, "\\\\avserver\\games\\");
    EXPECT_NE(boxes.last().text.find("\\\\avserver\\games\\ has 409600 bytes free"), std::string::npos)
        << boxes.last().text;
    char root[64];
    for (const auto& c : {std::make_pair("\\\\s\\share", "\\\\s\\share\\"), std::make_pair("C:\\a\\b", "C:\\")}) {
        // The root has a final backslash even where the destination ends with the name of the
        // share.
        destinationRoot(c.first, root, sizeof root);
        EXPECT_STREQ(root, c.second);
    }
}

// ---- Destination rules ------------------------------------------------------------

TEST_F(InstallEngine, DestinationsRefusedBeforeAnythingIsWritten)
{
    // The longest file the lists install is d\ and 38 characters: 40, so a
    // destination may have 255 - 1 - 40 = 214 characters.
    const std::string longName = "d\\" + std::string(38, 'n');
    cdSource("destrules", "CopyFile0 = " + longName + "\r\n");
    ASSERT_EQ(longestInstalledName(), 40);
    const std::string windows = windowsDir();
    // "C:\avtest\" has 10 characters, and 204 more make 214. With a backslash and the longest name
    // of 40 that gives 255, the most that is accepted; the next case adds one character.
    const std::string at214 = "C:\\avtest\\" + std::string(204, 'x');
    struct Case {
        std::string dest;
        const char* reason;  // null: accepted
    };
    // Paths are resolved before they are judged: "C:\.\" is still a root, and a path that goes
    // through C:\Games\.. into the Windows directory is still inside it. substr(3) drops the drive
    // from the directory's path to build that case. "C:Games" has a drive but depends on its
    // current directory, so it is not complete.
    const Case cases[] = {
        {"C:\\Games\\Aerovale", nullptr},
        {at214, nullptr},
        {at214 + "y", "is too long for the game's files"},
        {"C:\\avtest\\" + std::string(260, 'z'), "is too long for the game's files"},
        {"C:\\", "is the root of a drive"},
        {"C:\\.\\", "is the root of a drive"},
        {"\\\\server\\share\\", "is the root of a drive"},
        {windows, "lies in the Windows directory"},
        {windows + "\\Games\\Aerovale", "lies in the Windows directory"},
        {"C:\\Games\\..\\" + windows.substr(3) + "\\x", "lies in the Windows directory"},
        {"Games\\Aerovale", "is not a complete path"},
        {"C:Games", "is not a complete path"},
        {"", "is not a complete path"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dest);
        size_t before = boxes.count();
        EXPECT_EQ(validateDestLocation(parent, c.dest.c_str()), c.reason ? 0 : 1);
        if (c.reason) {
            ASSERT_EQ(boxes.count(), before + 1);
            EXPECT_NE(boxes.last().text.find(c.reason), std::string::npos) << boxes.last().text;
            // The message has to show the destination as it was typed, not the resolved form, so
            // that the player recognises it.
            EXPECT_NE(boxes.last().text.find(c.dest), std::string::npos) << boxes.last().text;
            EXPECT_EQ(boxes.last().caption, "Install Error");
            // The engine repeats the check and writes nothing.
            EXPECT_EQ(install(c.dest.c_str(), kFolder), 0);
            EXPECT_EQ(regString(regPathInstallDir), "<missing>");
            EXPECT_FALSE(exists(programsFolder() + "\\" + kFolder));
        } else {
            EXPECT_EQ(boxes.count(), before);
        }
    }
    EXPECT_FALSE(exists(at214 + "y"));

    // Browse: the game gets a folder of its own in the chosen one.
    struct Browsed {
        const char* chosen;
        const char* dest;
    };
    // The game's folder name is appended unless the last part of the chosen path already is that
    // name, without regard to case or to a final backslash. MyAerovaleDemo2 merely ends with the
    // name, so it gets a folder below it. For a root no second backslash is added.
    for (const Browsed& b : {Browsed{"C:\\Games", "C:\\Games\\AerovaleDemo2"}, Browsed{"C:\\", "C:\\AerovaleDemo2"},
                             Browsed{"C:\\Games\\aerovaledemo2", "C:\\Games\\aerovaledemo2"},
                             Browsed{"C:\\Games\\aerovaledemo2\\", "C:\\Games\\aerovaledemo2\\"},
                             Browsed{"C:\\Games\\MyAerovaleDemo2", "C:\\Games\\MyAerovaleDemo2\\AerovaleDemo2"}}) {
        char dest[256];
        EXPECT_EQ(browsedDestination(b.chosen, dest, sizeof dest), 1);
        EXPECT_STREQ(dest, b.dest) << b.chosen;
    }
    char dest[256];
    // 253 characters plus the 14 of "\AerovaleDemo2" make 267, more than the buffer of 256 holds,
    // so the call gives 0 instead of a shortened path.
    EXPECT_EQ(browsedDestination(("C:\\" + std::string(250, 'b')).c_str(), dest, sizeof dest), 0);
}

// Answers the browse dialog at once with a fixed folder. The folder has to exist, because an item
// list cannot be made from a path that is not there; as with the real dialog, the list then
// belongs to the caller.
LPITEMIDLIST WINAPI pickSharedGames(LPBROWSEINFOA)
{
    return ILCreateFromPathA("C:\\avtest\\Shared Games");
}

// Drives the install page with different kinds of destination and start-menu folders. What the
// page stores decides where the engine writes, so a folder with somebody else's files must either
// lead to a folder of the game's own or be refused.
TEST_F(InstallEngine, InstallPageKeepsTheGameOutOfForeignFolders)
{
    cdSource("pagerules", "MakeDir0 = d\r\nShortcut0 = aerovale.exe,,A Shortcut Of Twenty,Play,.\r\n");
    const std::string shared = "C:\\avtest\\Shared Games";
    const std::string installed = "C:\\avtest\\Installed Game";
    const std::string empty = "C:\\avtest\\Empty Folder";
    removeTree(shared);
    removeTree(installed);
    removeTree(empty);
    // The three folders differ in what the page can see in them: foreign files and no marker, the
    // marker of an installed game, and nothing at all.
    makeDirs(shared + "\\Other Game");
    writeFile(shared + "\\notes.txt", "the user's");
    makeDirs(installed);
    writeFile(installed + "\\hd.aerovale.quorvex.vantorix", "oink");
    writeFile(installed + "\\aerovale.exe", "game");
    makeDirs(empty);
    // The game's own folder in the shared one already holds someone else's files.
    const std::string crowded = "C:\\avtest\\Crowded";
    removeTree(crowded);
    makeDirs(crowded + "\\AerovaleDemo2");
    writeFile(crowded + "\\notes.txt", "the user's");
    writeFile(crowded + "\\AerovaleDemo2\\save.dat", "the user's");

    // A Programs folder of 200 characters leaves room for a folder name of
    // 255 - 200 - 1 - 1 - 24 = 29 characters ("A Shortcut Of Twenty.lnk" is 24).
    const std::string longPrograms = "C:\\avtest\\" + std::string(190, 'p');
    // One of 254 characters: no folder fits below it.
    const std::string nearlyFull = "C:\\avtest\\" + std::string(244, 'p');
    struct Case {
        std::string typed, folder;
        const char* programs;  // the Programs folder value; "" keeps it, null deletes it
        std::string dest;      // stored; empty when refused
        const char* reason;
    };
    // A folder with foreign files gets AerovaleDemo2 added; one that carries the marker, is empty
    // or does not exist yet is used as it is. In "Crowded" the added folder holds foreign files
    // itself, so no place is left and the page refuses. The folder names of 29 and 30 characters
    // lie on either side of the limit: 200 + 1 + 29 + 1 + 24 = 255.
    const Case cases[] = {
        {shared, "AV Page Folder", "", shared + "\\AerovaleDemo2", nullptr},
        {shared + "\\", "AV Page Folder", "", shared + "\\AerovaleDemo2", nullptr},
        {installed, "AV Page Folder", "", installed, nullptr},
        {empty, "AV Page Folder", "", empty, nullptr},
        {"C:\\avtest\\Not Yet There", "AV Page Folder", "", "C:\\avtest\\Not Yet There", nullptr},
        {crowded, "AV Page Folder", "", "", "already holds files that are not part of Aerovale"},
        {"C:\\", "AV Page Folder", "", "", "is the root of a drive"},
        {windowsDir(), "AV Page Folder", "", "", "lies in the Windows directory"},
        {empty, "..\\Startup", "", "", "is not a plain folder name"},
        {empty, "C:\\Elsewhere", "", "", "is not a plain folder name"},
        {empty, "AV Page Folder", nullptr, "", "cannot find the Programs folder"},
        {empty, std::string(29, 'f'), longPrograms.c_str(), empty, nullptr},
        {empty, std::string(30, 'f'), longPrograms.c_str(), "", "is too long for the game's shortcuts"},
        {empty, "AV", nearlyFull.c_str(), "", "is too long for the game's shortcuts"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed + " / " + c.folder);
        // Holds the changed Programs folder for the length of this pass. It is destroyed at the
        // end of the loop body, after the page, so the change does not reach into the next case.
        // Cases with "" create none.
        std::unique_ptr<ProgramsFolderValue> programs;
        if (!c.programs || c.programs[0]) programs.reset(new ProgramsFolderValue(c.programs));
        HWND p = CreateDialogParamA(hResInstance, MAKEINTRESOURCEA(IDD_INSTALL), parent, installDlgProc, 0);
        ASSERT_TRUE(p != nullptr);
        SetDlgItemTextA(p, IDC_DESTDIR, c.typed.c_str());
        SetWindowTextA(GetDlgItem(p, IDC_STARTFOLDER), c.folder.c_str());
        size_t before = boxes.count();
        SendMessageA(p, WM_PAGE_NEXT, 0, 0);
        if (c.reason) {
            // 1 keeps the wizard on the page, 0 lets it go on.
            EXPECT_EQ(GetWindowLongPtrA(p, DWLP_MSGRESULT), 1);
            ASSERT_EQ(boxes.count(), before + 1);
            EXPECT_NE(boxes.last().text.find(c.reason), std::string::npos) << boxes.last().text;
        } else {
            EXPECT_EQ(GetWindowLongPtrA(p, DWLP_MSGRESULT), 0);
            EXPECT_EQ(boxes.count(), before);
            EXPECT_STREQ(installDestDir, c.dest.c_str());
            // The field has to show the folder that was really chosen, so that the player who
            // typed the shared folder sees where the game goes.
            EXPECT_EQ(windowText(GetDlgItem(p, IDC_DESTDIR)), c.dest);
        }
        DestroyWindow(p);
    }

    // Browse on the page: the folder picked gets the game's own folder.
    browseForFolderHook = pickSharedGames;
    HWND b = CreateDialogParamA(hResInstance, MAKEINTRESOURCEA(IDD_INSTALL), parent, installDlgProc, 0);
    SendMessageA(b, WM_COMMAND, MAKEWPARAM(IDC_BROWSE, BN_CLICKED), (LPARAM)GetDlgItem(b, IDC_BROWSE));
    // Reset right after the click, since the hook is global and would otherwise answer every later
    // browse as well.
    resetWinUtilHooks();
    EXPECT_STRCASEEQ(windowText(GetDlgItem(b, IDC_DESTDIR)).c_str(), (shared + "\\AerovaleDemo2").c_str());
    DestroyWindow(b);

    // An empty folder text without the check box is no start-menu folder,
    // on the page and in the engine: no shortcut lands in Programs itself.
    HWND p = CreateDialogParamA(hResInstance, MAKEINTRESOURCEA(IDD_INSTALL), parent, installDlgProc, 0);
    SetDlgItemTextA(p, IDC_DESTDIR, empty.c_str());
    SetWindowTextA(GetDlgItem(p, IDC_STARTFOLDER), "");
    SendMessageA(p, WM_PAGE_NEXT, 0, 0);
    EXPECT_EQ(GetWindowLongPtrA(p, DWLP_MSGRESULT), 0);
    EXPECT_TRUE(installDestStartFolder == nullptr);
    DestroyWindow(p);
    // The page turned the empty text into null, but the engine can also be called with an empty
    // one. It has to treat it as no folder; joined to the Programs path, it would put the
    // shortcuts straight into Programs.
    EXPECT_EQ(install(empty.c_str(), ""), 1);
    EXPECT_FALSE(exists(programsFolder() + "\\A Shortcut Of Twenty.lnk"));
    EXPECT_EQ(regString(regPathInstallGroup), "<missing>");

    // The user's things in the shared folder are not part of the installation.
    EXPECT_EQ(readFile(shared + "\\notes.txt"), "the user's");
    kFree(installDestDir);
    kFree(installDestStartFolder);
    // Set to null after freeing, because the engine and the pages go on using these globals in the
    // tests that follow.
    installDestDir = installDestStartFolder = nullptr;
    for (const std::string& d : {shared, installed, empty, crowded}) removeTree(d);
}

// ---- The install page ------------------------------------------------------------

TEST_F(InstallEngine, InstallPageStoresTheChoice)
{
    struct Case {
        const char* name;
        bool cd;
        bool maximal;
        bool noFolder;
        const char* dest;  // expected installDestDir
        const char* folder;
        int maximalStored;
    };
    // The last case expects what the page must not take over: the destination typed below is
    // ignored and stays null, and the installation counts as maximal although the minimal button
    // is checked, because a demo in place has no choice of size.
    const Case cases[] = {
        {"CD, minimal, with folder", true, false, false, "C:\\Games\\Chosen", "Chosen Folder", 0},
        {"CD, maximal, no folder", true, true, true, "C:\\Games\\Chosen", nullptr, 1},
        {"demo in place", false, false, false, nullptr, "Chosen Folder", 1},
    };
    const std::string sub = programsFolder() + "\\AV Page Test Sub";
    makeDirs(sub);
    // The game's name now comes up twice, once as the page's own first entry and once as a real
    // folder in Programs. The count of 1 below shows that the page sorts the repeat out.
    makeDirs(programsFolder() + "\\" + gameName);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.cd)
            cdSource("page", "");
        else
            makeSource("C:\\avtest\\page-source", "", {});
        // The page takes its defaults from these globals while it is being created, so they have
        // to be set first.
        strcpy(installDir, "c:\\AerovaleDemo2");
        strcpy(installGroup, "AerovaleDemo2");
        HWND p = CreateDialogParamA(hResInstance, MAKEINTRESOURCEA(IDD_INSTALL), parent, installDlgProc, 0);
        ASSERT_TRUE(p != nullptr);
        EXPECT_EQ(windowText(GetDlgItem(p, IDC_DESTDIR)), "c:\\AerovaleDemo2");
        EXPECT_EQ(IsDlgButtonChecked(p, IDC_MINIMAL), BST_CHECKED);
        // The folder list: the game's name first, each folder once, no . or ..
        HWND combo = GetDlgItem(p, IDC_STARTFOLDER);
        int n = (int)SendMessageA(combo, CB_GETCOUNT, 0, 0);
        std::vector<std::string> items;
        for (int i = 0; i < n; i++) {
            char item[260] = "";
            SendMessageA(combo, CB_GETLBTEXT, i, (LPARAM)item);
            items.push_back(item);
        }
        ASSERT_FALSE(items.empty());
        EXPECT_EQ(items[0], gameName);
        EXPECT_EQ(std::count(items.begin(), items.end(), std::string(gameName)), 1);
        EXPECT_EQ(std::count(items.begin(), items.end(), std::string("AV Page Test Sub")), 1);
        EXPECT_EQ(std::count(items.begin(), items.end(), std::string(".")), 0);
        EXPECT_EQ(std::count(items.begin(), items.end(), std::string("..")), 0);
        std::string line = windowText(GetDlgItem(p, IDC_SOURCELINE));
        if (c.cd) {
            EXPECT_EQ(line, "Installing from: " + std::string(srcDir));
        } else {
            EXPECT_EQ(line, "DEMO VERSION will remain in place at\n  " + std::string(srcDir));
            for (int id : {IDC_DESTDIR, IDC_BROWSE, IDC_DESTLABEL, IDC_MINIMAL, IDC_MAXIMAL, IDC_SIZEGROUP})
                EXPECT_FALSE(GetWindowLongA(GetDlgItem(p, id), GWL_STYLE) & WS_VISIBLE) << id;
        }

        // Also done for the demo, where the field is hidden: its text must then have no effect.
        SetDlgItemTextA(p, IDC_DESTDIR, "C:\\Games\\Chosen");
        SetWindowTextA(combo, "Chosen Folder");
        if (c.maximal) CheckRadioButton(p, IDC_MINIMAL, IDC_MAXIMAL, IDC_MAXIMAL);
        if (c.noFolder) {
            CheckDlgButton(p, IDC_NOFOLDER, BST_CHECKED);
            // CheckDlgButton changes the mark without telling the dialog, so the click is sent
            // separately. It is this message that makes the page disable the folder list.
            SendMessageA(p, WM_COMMAND, MAKEWPARAM(IDC_NOFOLDER, BN_CLICKED), (LPARAM)GetDlgItem(p, IDC_NOFOLDER));
            EXPECT_FALSE(IsWindowEnabled(combo));
        }
        // A value that the page does not use. The 0 read afterwards must therefore have been
        // written by the page and cannot be left over.
        SetWindowLongPtrA(p, DWLP_MSGRESULT, 7);
        SendMessageA(p, WM_PAGE_NEXT, 0, 0);
        EXPECT_EQ(GetWindowLongPtrA(p, DWLP_MSGRESULT), 0);
        EXPECT_STREQ(installDestDir ? installDestDir : "(null)", c.dest ? c.dest : "(null)");
        EXPECT_STREQ(installDestStartFolder ? installDestStartFolder : "(null)", c.folder ? c.folder : "(null)");
        EXPECT_EQ(doMaximalInstall, c.maximalStored);
        DestroyWindow(p);
    }
    // A refused destination keeps the wizard on the page.
    cdSource("page", "");
    HWND p = CreateDialogParamA(hResInstance, MAKEINTRESOURCEA(IDD_INSTALL), parent, installDlgProc, 0);
    // D: is the CD-ROM drive, which the destination check refuses.
    SetDlgItemTextA(p, IDC_DESTDIR, "D:\\onthecd");
    size_t before = boxes.count();
    SendMessageA(p, WM_PAGE_NEXT, 0, 0);
    EXPECT_EQ(GetWindowLongPtrA(p, DWLP_MSGRESULT), 1);
    EXPECT_EQ(boxes.count(), before + 1);
    DestroyWindow(p);
    kFree(installDestDir);
    kFree(installDestStartFolder);
    installDestDir = installDestStartFolder = nullptr;
    removeTree(sub);
    removeTree(programsFolder() + "\\" + gameName);
    removeTree("C:\\avtest\\page-source");
}

// The DirectX question as the player meets it: Enter (the default button)
// skips the setup that may replace the video drivers.
void CALLBACK pressEnterOnTheQuestion(HWND, UINT, UINT_PTR timer, DWORD)
{
    // There is no focus until the dialog is up. Until then the callback returns and tries again at
    // the next tick.
    HWND focus = GetFocus();
    if (!focus) return;
    KillTimer(NULL, timer);
    // The key is posted to the control that has the focus, so it passes through the dialog's
    // message loop, which turns Enter into a click on the default button. Clicking a button
    // directly would not show which one is the default.
    PostMessageA(focus, WM_KEYDOWN, VK_RETURN, 1);
    PostMessageA(focus, WM_KEYUP, VK_RETURN, 0xC0000001);
}

TEST_F(InstallEngine, DirectXQuestionDefaultsToSkip)
{
    // Hides the fixture's member of the same name within this test. Unlike that one it is shown,
    // so that the dialog comes up over a visible window and can take the focus.
    HWND parent = CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, NULL, NULL, NULL, NULL);
    UINT_PTR timer = SetTimer(NULL, 0, 50, pressEnterOnTheQuestion);
    INT_PTR answer = DialogBoxParamA(hResInstance, MAKEINTRESOURCEA(IDD_DIRECTX), parent, installDirectXProc, 0);
    // Needed when the dialog ended without the callback having found a focus; otherwise the timer
    // is already gone and the call does nothing.
    KillTimer(NULL, timer);
    EXPECT_EQ(0, answer) << "Enter installed DirectX";
    DestroyWindow(parent);
}

// ---- A long copy ---------------------------------------------------------

// What a second thread sees of the interface thread while a long copy runs:
// whether the window ever counted as hung, and how often it answered in
// the middle of the copy (the bar strictly between the copy step's 12 and
// 25 percent).
struct Watch {
    HWND window = nullptr;
    // The interface thread sets stop and the watching thread sets the other two. They are read for
    // the results after the watcher has been waited for.
    volatile LONG stop = 0, hung = 0, answeredMidCopy = 0;
};
// The latest bar position, as a single number that can be read from another thread; the positions
// vector is left to the interface thread.
volatile LONG lastPosition = 0;

// Stores the position and hands over to recordProgress, so the vector is filled and the control's
// own procedure is called as before.
LRESULT CALLBACK recordProgressForWatch(HWND w, UINT m, WPARAM wp, LPARAM lp)
{
    if (m == PBM_SETPOS) InterlockedExchange(&lastPosition, (LONG)wp);
    return recordProgress(w, m, wp, lp);
}

DWORD WINAPI watchWindow(LPVOID p)
{
    Watch* w = (Watch*)p;
    while (!w->stop) {
        // Windows counts a window as hung when its thread has not looked for messages for several
        // seconds. One such moment is enough to fail the test, so the flag is set and not taken
        // back.
        if (IsHungAppWindow(w->window)) InterlockedExchange(&w->hung, 1);
        DWORD_PTR result;
        // WM_NULL does nothing, but it gets an answer only when the interface thread handles
        // messages. The position is read straight afterwards: with 13 to 24 the answer came from
        // the middle of the copy.
        if (SendMessageTimeoutA(w->window, WM_NULL, 0, 0, SMTO_NORMAL, 1000, &result)) {
            LONG at = lastPosition;
            if (at > 12 && at < 25) InterlockedIncrement(&w->answeredMidCopy);
        }
        Sleep(5);
    }
    return 0;
}

// A CD with a 200 MB file among small ones. The big file is a hole of the
// file system: cheap to make and to read.
std::string bigCopySource()
{
    // The big file stands between two small ones, so that last.txt on the disk shows that the list
    // went on after it.
    std::string src = cdSource("bigcopy",
                               "MakeDir0 = d\r\nCopyFile0 = first.txt\r\nCopyFile1 = big.dat\r\nCopyFile2 = last.txt\r\n",
                               {{"first.txt", "first"}, {"last.txt", "last"}});
    HANDLE big = CreateFileA((src + "big.dat").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    LARGE_INTEGER size;
    // 200 << 20 is 209715200 bytes. Moving the end of the file there sets its size without writing
    // any data.
    size.QuadPart = 200ll << 20;
    bool made = big != INVALID_HANDLE_VALUE && SetFilePointerEx(big, size, nullptr, FILE_BEGIN) && SetEndOfFile(big);
    if (big != INVALID_HANDLE_VALUE) CloseHandle(big);
    EXPECT_TRUE(made);
    return src;
}

// The window keeps answering while the big file is copied, and the bar
// rises with the bytes, file by file and piece by piece.
TEST_F(InstallEngine, ALongCopyKeepsTheWindowAnsweringAndTheBarRising)
{
    std::string src = bigCopySource();
    // The previous procedure is deliberately not saved: it is recordProgress, and if it were
    // stored in progressProc, recordProgress would call itself without end.
    SetWindowLongPtrA(GetDlgItem(page, IDC_PROGRESS), GWLP_WNDPROC, (LONG_PTR)recordProgressForWatch);

    Watch watch;
    watch.window = page;
    // Set before the thread starts, or a position left by another run might be counted as an
    // answer during this copy.
    lastPosition = 0;
    HANDLE watcher = CreateThread(nullptr, 0, watchWindow, &watch, 0, nullptr);
    ASSERT_TRUE(watcher);
    int result = install(kDest, nullptr);
    watch.stop = 1;
    // The watcher uses a structure on this function's stack, so it has to end before the test
    // does. This thread answers no messages while it waits, but the watcher's own send gives up
    // after 1000 ms, well within the 10000 allowed here.
    WaitForSingleObject(watcher, 10000);
    CloseHandle(watcher);

    EXPECT_EQ(1, result) << (boxes.count() ? boxes.last().text : "no message");
    EXPECT_EQ(0, watch.hung) << "the window counted as not responding";
    EXPECT_GE(watch.answeredMidCopy, 1) << "the window did not answer while it copied";
    // Counts the upward moves that stay within the copy step. From 12 to 25 there are at most 13
    // of them in whole numbers; a bar that moved once per file would manage a few at best, so 10
    // shows that it follows the bytes.
    int rises = 0;
    for (size_t i = 1; i < positions.size(); i++)
        if (positions[i] > positions[i - 1] && positions[i - 1] >= 12 && positions[i] <= 25) rises++;
    EXPECT_GE(rises, 10) << "the bar did not follow the copy";
    WIN32_FILE_ATTRIBUTE_DATA copied;
    ASSERT_TRUE(GetFileAttributesExA((std::string(kDest) + "\\big.dat").c_str(), GetFileExInfoStandard, &copied));
    // 209715200 fits into the low half of the size, so the high half need not be looked at.
    EXPECT_EQ(200u << 20, copied.nFileSizeLow);
    EXPECT_EQ(readFile(std::string(kDest) + "\\last.txt"), "last");
    removeTree(kDest);
    removeTree(src);
}

// Quit part way through the copy (the player confirmed it while the
// messages were handled): the copy stops after its piece, and everything
// this run wrote goes again, the destination folder it made too.
void quitMidCopy()
{
    handleWaitingMessages();
    // The copy step begins at 12, and the first file has just 5 of the roughly 200 million bytes.
    // A position above 14 is therefore reached within the big file, with most of the copy still to
    // come.
    if (lastPosition > 14) copyRequestStop();
}

// A stop is treated like a failure as far as the disk is concerned, with everything taken back,
// but it is not reported with a message box.
TEST_F(InstallEngine, QuitDuringTheCopyStopsAndLeavesNothing)
{
    std::string src = bigCopySource();
    SetWindowLongPtrA(GetDlgItem(page, IDC_PROGRESS), GWLP_WNDPROC, (LONG_PTR)recordProgressForWatch);
    // Without this a position left by an earlier test, such as the 100 of a finished run, would
    // make the hook stop the copy before it has begun.
    lastPosition = 0;
    // The copy calls this hook between its pieces. The replacement still handles the waiting
    // messages and then asks for the stop, as a player's Quit during them would.
    copyMessageHook = quitMidCopy;
    int result = install(kDest, kFolder);
    // Put back before the checks, so that the hook is in order for later tests whatever they find.
    copyMessageHook = handleWaitingMessages;

    EXPECT_EQ(0, result);
    EXPECT_TRUE(copyStopRequested());
    EXPECT_EQ(0u, boxes.count()) << "a stop is no failure to report: " << boxes.last().text;
    // 25 is where the copy step ends. A last position below it shows that the run stopped within
    // the copy and that no later step moved the bar.
    EXPECT_LT(lastPosition, 25) << "the copy went on";
    EXPECT_FALSE(exists(kDest)) << "the stopped installation left its folder";
    EXPECT_FALSE(exists(programsFolder() + "\\" + kFolder));
    EXPECT_EQ(regString(regPathInstallDir), "<missing>");
    EXPECT_EQ(0, installedState);
    EXPECT_EQ(finalText(), "Aerovale was not installed; nothing was left on your disk.");
    removeTree(kDest);
    removeTree(src);
}

}  // namespace
