// Removal: the removal itself on an installed tree (with the question
// answered through the message-box hook and the restart requests recorded),
// its refusals, the hand-over to the temporary copy, the uninstall page, and
// the WinInit.Ini way of scheduling a deletion for the next start of Windows.
#include <gtest/gtest.h>
#include <windows.h>
#include <stdio.h>
#include <string>
#include <vector>

#include "o/BaseFile.h"
#include "o/winUtil.h"
#include "setup/Install.h"
#include "setup/pageProtocol.h"
#include "setup/Uninstall.h"
#include "setup/UninstallPage.h"
#include "setup/InstallRecord.h"
#include "tests/setup/installFixtures.h"
#include "tests/support/boxes.h"

namespace {

// One recorded call of the move hook. `nullTarget` is kept apart because a null target is how
// MoveFileEx is asked to delete a file; a null source is stored as an empty string.
struct Move {
    std::string source;
    bool nullTarget;
    DWORD flags;
};
std::vector<Move> moves;
// What the recorded call reports back. TRUE acts as a system that accepted the request, FALSE as
// one without delayed moves, which sends ReplaceFileOnReboot to WinInit.Ini.
BOOL moveResult;

// Takes the place of MoveFileExA, so that no deletion is really scheduled, least of all that of
// the running test program. The null test is needed because a std::string cannot be built from a
// null pointer.
BOOL WINAPI recordMove(LPCSTR source, LPCSTR target, DWORD flags)
{
    moves.push_back({source ? source : "", target == nullptr, flags});
    return moveResult;
}

std::string fakeWindows;  // the Windows directory the code under test sees
UINT WINAPI fakeWindowsDirectory(LPSTR buffer, UINT size)
{
    // lstrcpynA ends the text within `size` characters even when it has to cut it; the length
    // returned is still that of the whole path.
    lstrcpynA(buffer, fakeWindows.c_str(), size);
    return (UINT)fakeWindows.size();
}


// The path of the running test program. To the code under test it is the program that hands over
// to a copy of itself and later schedules its own deletion.
std::string selfPath()
{
    char buf[MAX_PATH];
    GetModuleFileNameA(nullptr, buf, sizeof buf);
    return buf;
}

// Written without a trailing backslash, as the registry entry has it, while installDir gets one
// appended in makeInstalled. The blanks in the name are deliberate test material for path
// handling.
const char kTree[] = "C:\\avtest\\Uninstall Me";
const char kGroup[] = "AV Uninstall Test";
// A neighbour of the game's key under the company key, used to see whether the removal spares a
// company key that is still needed.
const char kOtherProduct[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorvex Entertainment\\AV Other Product";

class Uninstall : public ::testing::Test {
protected:
    // Answers each message box with Yes unless a test sets another answer, and keeps the boxes.
    // Its count grows through the whole test, so tests compare it with a count taken before.
    BoxRecorder boxes{IDYES};

    static void SetUpTestSuite()
    {
        workingFolder();
        utilInit();
        loadShell();
    }

    // Points the hooks at a Windows directory inside the working folder. It must really exist,
    // because the temporary copy, the libraries and WinInit.Ini are written there.
    void SetUp() override
    {
        moves.clear();
        moveResult = TRUE;
        moveFileExHook = recordMove;
        fakeWindows = workingFolder() + "\\windows";
        makeDirs(fakeWindows);
        uninstallWindowsDirectory = fakeWindowsDirectory;
        utilDeleteRegKey(kOtherProduct);
    }

    // Removes the registry entries even when a test stopped early, so that the next one does not
    // start with a recorded installation.
    void TearDown() override
    {
        resetUninstallHooks();
        resetWinUtilHooks();
        utilDeleteRegKey(kOtherProduct);
        utilDeleteRegKey(regPathUninstallRoot);
        utilDeleteRegKey(regPathRoot);
        // The removal makes the Windows directory the current one, which here is a folder that
        // tests delete. Going back keeps it deletable and relative paths meaningful.
        SetCurrentDirectoryA(workingFolder().c_str());
    }

    std::string group() { return programsFolder() + "\\" + kGroup; }

    // An installed game: its tree with a read-only file and the marker, the
    // start-menu folder, and the registry entries.
    void makeInstalled()
    {
        // Starts from an empty folder, so the fixture can be built again within one test, for
        // example once per case. It also resets installDir and installGroup, so a test that wants
        // other values sets them afterwards.
        std::string tree = kTree;
        removeTree(tree);
        makeDirs(tree + "\\d");
        // The marker file. Without it performUninstall takes the folder for something other than
        // the game and refuses it.
        writeFile(tree + "\\hd.aerovale.quorvex.vantorix", "oink");
        writeFile(tree + "\\aerovale.exe", "game");
        writeFile(tree + "\\d\\options.cfg", "options");
        // DeleteFile refuses a read-only file, so the removal succeeds only if it clears the
        // attribute first.
        SetFileAttributesA((tree + "\\d\\options.cfg").c_str(), FILE_ATTRIBUTE_READONLY);
        makeDirs(group());
        writeFile(group() + "\\Aerovale.lnk", "link");
        utilCreateRegKey(regPathRoot);
        utilSetRegString(regPathInstallDir, kTree);
        // The installation made the folder and wrote Aerovale.lnk into it.
        utilSetRegString(regPathInstallGroupLinks, "Aerovale.lnk");
        int created = 1;
        // The value is a four-byte number: 1 says that setup made the start menu folder, which is
        // a condition for removing the folder itself.
        utilSetRegValue(regPathInstallGroupCreated, &created, 4);
        utilCreateRegKey(regPathUninstallRoot);
        utilSetRegString(regPathUninstallName, gameName);
        // These two globals are what performUninstall works from. They are set directly here, in
        // the place of a start-up that reads them from the registry.
        snprintf(installDir, sizeof installDir, "%s\\", kTree);
        strcpy(installGroup, kGroup);
    }

    // Looks at one sign each of the tree, the start menu folder, the product's entry and the
    // uninstall entry, so a removal that began with any of these four shows.
    bool installedIntact()
    {
        return exists(std::string(kTree) + "\\aerovale.exe") && exists(group() + "\\Aerovale.lnk") &&
               regString(regPathInstallDir) == kTree && regString(regPathUninstallName) == gameName;
    }
};

TEST_F(Uninstall, RemovesTreeFolderAndRegistryAndSchedulesTheCopy)
{
    struct Case {
        const char* name;
        bool otherProduct;  // another product's key under the company key
    };
    // The two cases differ in one key only. They show that the company key goes when nothing is
    // left under it and stays when another product has a key there.
    for (const Case& c : {Case{"company key left empty", false}, Case{"another product under it", true}}) {
        SCOPED_TRACE(c.name);
        makeInstalled();
        if (c.otherProduct) utilCreateRegKey(kOtherProduct);
        moves.clear();
        size_t before = boxes.count();

        EXPECT_EQ(performUninstall(), 1);
        ASSERT_EQ(boxes.count(), before + 1);
        char question[1024];
        snprintf(question, sizeof question, strings[19], installDir);
        // strings[19] is a format that takes the folder. Only the beginning of the box is compared
        // with it, because a sentence about the folder's contents follows and is checked next.
        EXPECT_EQ(boxes.last().text.substr(0, strlen(question)), question);
        EXPECT_NE(boxes.last().text.find("is removed with everything in it, saved games too"), std::string::npos);
        EXPECT_EQ(boxes.last().caption, strings[25]);
        EXPECT_EQ(boxes.last().flags & MB_YESNO, (UINT)MB_YESNO);

        EXPECT_FALSE(exists(kTree));
        EXPECT_FALSE(exists(group()));
        EXPECT_EQ(regString(regPathInstallDir), "<missing>");
        EXPECT_EQ(regString(regPathUninstallName), "<missing>");
        HKEY key;
        bool company = RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Quorvex Entertainment", 0, KEY_READ, &key) ==
                       ERROR_SUCCESS;
        // The handle is closed at once: an open one would keep a deleted key half alive for the
        // next case.
        if (company) RegCloseKey(key);
        EXPECT_EQ(company, c.otherProduct);

        std::string windows = fakeWindows + "\\";
        // An assertion, since the loop below indexes four entries. They are the running program,
        // which cannot delete itself, and the three language libraries in the Windows directory.
        ASSERT_EQ(moves.size(), 4u);
        const std::string scheduled[] = {selfPath(), windows + "avenglishres.dll", windows + "avgermanres.dll",
                                         windows + "avportugueseres.dll"};
        for (size_t i = 0; i < 4; i++) {
            // Compared without regard to letter case, as Windows file names are.
            EXPECT_STRCASEEQ(moves[i].source.c_str(), scheduled[i].c_str());
            EXPECT_TRUE(moves[i].nullTarget);
            EXPECT_EQ(moves[i].flags, (DWORD)MOVEFILE_DELAY_UNTIL_REBOOT);
        }
    }
}

TEST_F(Uninstall, DeclinedOrWithoutGroup)
{
    // Answering No changes nothing.
    makeInstalled();
    // With No the function returns 0 and must not have scheduled anything either; the list of
    // recorded moves has to be as empty as SetUp left it.
    boxes.answer = IDNO;
    EXPECT_EQ(performUninstall(), 0);
    EXPECT_TRUE(installedIntact());
    EXPECT_TRUE(moves.empty());

    // Without a recorded start-menu folder the Programs folder is not touched.
    boxes.answer = IDYES;
    // An empty name appended to the Programs folder would give that folder itself, so the removal
    // has to skip the start menu step. It still counts as complete and returns 1.
    installGroup[0] = 0;
    EXPECT_EQ(performUninstall(), 1);
    EXPECT_FALSE(exists(kTree));
    EXPECT_TRUE(exists(group() + "\\Aerovale.lnk"));
    removeTree(group());
}

TEST_F(Uninstall, StartFolderOutsideTheProgramsFolderIsLeftAlone)
{
    // The folder name comes from the registry: one that climbs out of the
    // Programs folder, or names a drive or a root, is not deleted.
    std::string decoy = programsFolder() + "\\..\\AV Decoy";
    // Besides the plain climbing names, one starts with the real group and then climbs twice, so a
    // check of the first part alone would let it through. "." stands for the Programs folder
    // itself.
    for (const char* g : {"..", "..\\AV Decoy", "AV Uninstall Test\\..\\..\\AV Decoy", "C:\\", "\\AV Decoy", "."}) {
        SCOPED_TRACE(g);
        makeInstalled();
        makeDirs(decoy);
        writeFile(decoy + "\\keep.txt", "keep");
        // Has to come after makeInstalled, which sets installGroup to the proper name.
        strcpy(installGroup, g);
        // A folder name that is not accepted does not stop the removal: the tree goes, the start
        // menu is left alone, and the result is still 1.
        EXPECT_EQ(performUninstall(), 1);
        EXPECT_FALSE(exists(kTree));
        EXPECT_TRUE(exists(decoy + "\\keep.txt"));
        EXPECT_TRUE(exists(programsFolder()));
        EXPECT_TRUE(exists(group() + "\\Aerovale.lnk"));
    }
    removeTree(decoy);
    removeTree(group());
}

TEST_F(Uninstall, RefusesWhatIsNotAnInstalledGame)
{
    makeInstalled();
    std::string inWindows = fakeWindows + "\\system";
    makeDirs(inWindows);
    // This folder carries the marker, so nothing but its place in the Windows directory can be the
    // reason for refusing it.
    writeFile(inWindows + "\\hd.aerovale.quorvex.vantorix", "oink");
    writeFile(inWindows + "\\keep.dll", "system file");
    std::string unmarked = "C:\\avtest\\Not A Game";
    makeDirs(unmarked);
    writeFile(unmarked + "\\document.txt", "precious");

    struct Case {
        std::string dir;
        std::string reason;
    };
    // Each folder is paired with a part of the message it must bring. A drive root counts with and
    // without its backslash, and so does the root of a network share.
    const Case cases[] = {
        {"C:\\", "is the root of a drive"},
        {"C:", "is the root of a drive"},
        {"\\\\server\\share\\", "is the root of a drive"},
        {fakeWindows + "\\", "lies in the Windows directory"},
        {inWindows + "\\", "lies in the Windows directory"},
        {unmarked + "\\", "does not hold an installed copy of the game"},
        {"", "does not name an installed game"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dir);
        // Only the global changes; the installation made above stays as it is, and the check after
        // the loop shows that no refusal touched it.
        strcpy(installDir, c.dir.c_str());
        size_t before = boxes.count();
        EXPECT_EQ(performUninstall(), 0);
        ASSERT_EQ(boxes.count(), before + 1);  // the reason, and no question
        // The refused folder is quoted in the message, so for the empty name the text contains an
        // empty pair of quotes.
        EXPECT_NE(boxes.last().text.find("\"" + c.dir + "\""), std::string::npos) << boxes.last().text;
        EXPECT_NE(boxes.last().text.find(c.reason), std::string::npos) << boxes.last().text;
        EXPECT_TRUE(boxes.last().flags & MB_ICONSTOP);
    }
    EXPECT_TRUE(installedIntact());
    EXPECT_EQ(readFile(inWindows + "\\keep.dll"), "system file");
    EXPECT_EQ(readFile(unmarked + "\\document.txt"), "precious");
    EXPECT_TRUE(moves.empty());
    removeTree(unmarked);
    removeTree(group());
    // The attribute is cleared first because a read-only file cannot be deleted while it is set.
    // The refusals left the tree in place, so the test has to remove it.
    SetFileAttributesA((std::string(kTree) + "\\d\\options.cfg").c_str(), FILE_ATTRIBUTE_NORMAL);
    removeTree(kTree);
}

TEST_F(Uninstall, StartFolderKeepsWhatSetupDidNotPutThere)
{
    // Only the recorded shortcuts go; the folder goes only when setup made
    // it and nothing else is left in it.
    struct Case {
        const char* name;
        int created;
        bool otherShortcut;
        bool folderRemoved;
    };
    // The folder goes in the first case only. In the last one it ends up empty as well, but
    // created is 0, so it belongs to someone else and stays.
    const Case cases[] = {
        {"setup's own folder, only its shortcuts", 1, false, true},
        {"setup's own folder, another program's shortcut added", 1, true, false},
        {"a shared folder that was there before", 0, true, false},
        {"a folder that was there before, left empty", 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeInstalled();
        // Replaces the values written by makeInstalled. The links are separated by "|", and the
        // third one climbs out of the folder.
        utilSetRegValue(regPathInstallGroupCreated, &c.created, 4);
        utilSetRegString(regPathInstallGroupLinks, "Aerovale.lnk|Home Page.url|..\\Outside.lnk");
        writeFile(group() + "\\Home Page.url", "url");
        // The file that "..\Outside.lnk" leads to from the group's folder. Its survival shows that
        // a recorded link is not followed out of that folder.
        writeFile(programsFolder() + "\\Outside.lnk", "not in the folder");
        if (c.otherShortcut) writeFile(group() + "\\Other Program.lnk", "another program's");
        size_t before = boxes.count();

        EXPECT_EQ(performUninstall(), UNINSTALL_REMOVED);
        EXPECT_EQ(boxes.count(), before + 1);  // the question only
        EXPECT_FALSE(exists(kTree));
        EXPECT_FALSE(exists(group() + "\\Aerovale.lnk"));
        EXPECT_FALSE(exists(group() + "\\Home Page.url"));
        EXPECT_EQ(readFile(programsFolder() + "\\Outside.lnk"), "not in the folder");
        EXPECT_EQ(exists(group()), !c.folderRemoved);
        if (c.otherShortcut) {
            EXPECT_EQ(readFile(group() + "\\Other Program.lnk"), "another program's");
        }
        // What a case leaves behind would be found by the next one, whose folder check depends on
        // what else is in it.
        removeTree(group());
        DeleteFileA((programsFolder() + "\\Outside.lnk").c_str());
    }
}

TEST_F(Uninstall, WhatStaysIsReportedAsAFailure)
{
    // A file held open stays: the result names it, it is scheduled for
    // deletion at the next start of Windows, and the entry, the marker and
    // the shortcuts stay so that a later removal finishes.
    makeInstalled();
    const std::string held = std::string(kTree) + "\\aerovale.exe";
    // Share mode 0 denies every other access, deletion included, until the handle is closed. That
    // makes this one file impossible to remove.
    HANDLE file = CreateFileA(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    moves.clear();
    EXPECT_EQ(performUninstall(), UNINSTALL_INCOMPLETE);
    EXPECT_TRUE(exists(held));
    EXPECT_FALSE(exists(std::string(kTree) + "\\d"));
    // The rest of the tree may go, but the marker has to stay: without it the later removal would
    // refuse the folder as not being the game.
    EXPECT_TRUE(exists(std::string(kTree) + "\\hd.aerovale.quorvex.vantorix"));
    EXPECT_EQ(regString(regPathUninstallName), gameName);
    EXPECT_EQ(regString(regPathInstallDir), kTree);
    ASSERT_FALSE(moves.empty());
    // The held file is the first request recorded, which is why the list was cleared just before
    // the removal.
    EXPECT_STRCASEEQ(moves[0].source.c_str(), held.c_str());
    EXPECT_TRUE(moves[0].nullTarget);
    size_t before = boxes.count();
    reportUninstallResult(UNINSTALL_INCOMPLETE);
    ASSERT_EQ(boxes.count(), before + 1);
    // strings[13] opens the message and the path that stayed follows. The report is a separate
    // call, so it uses what the last performUninstall remembered.
    EXPECT_EQ(boxes.last().text, std::string(strings[13]) + "\n\n" + held +
                                     "\n\nThese files are in use. A restart of Windows finishes their removal; "
                                     "then remove Aerovale once more.");
    EXPECT_EQ(boxes.last().caption, strings[14]);
    // Once the file is free, the next removal finishes.
    CloseHandle(file);
    EXPECT_EQ(performUninstall(), UNINSTALL_REMOVED);
    EXPECT_FALSE(exists(kTree));
    EXPECT_EQ(regString(regPathUninstallName), "<missing>");

    // Without a readable Programs folder the start-menu step is skipped and
    // said so; nothing relative to the current directory (the Windows
    // directory by then) is deleted.
    makeInstalled();
    // With no Programs folder the path would shrink to the bare group name, which is looked up in
    // the current directory. The decoy lies exactly there.
    const std::string decoy = fakeWindows + "\\" + kGroup;
    makeDirs(decoy);
    writeFile(decoy + "\\Aerovale.lnk", "not the game's");
    {
        // Makes the Programs folder unreadable for this block only; the checks after it need the
        // real folder again.
        ProgramsFolderValue unreadable(nullptr);
        EXPECT_EQ(performUninstall(), UNINSTALL_INCOMPLETE);
    }
    EXPECT_FALSE(exists(kTree));
    EXPECT_EQ(readFile(decoy + "\\Aerovale.lnk"), "not the game's");
    EXPECT_TRUE(exists(group() + "\\Aerovale.lnk"));
    EXPECT_NE(std::string(uninstallLeftover()).find(std::string("The start menu folder ") + kGroup),
              std::string::npos)
        << uninstallLeftover();
    // Unlike with the held file, the product's entry is gone although the result is incomplete:
    // the tree itself was removed and only the start menu step was skipped.
    EXPECT_EQ(regString(regPathInstallDir), "<missing>");
    removeTree(decoy);
    removeTree(group());

    // Everything gone: text 12. No, or a refusal: no further message.
    before = boxes.count();
    reportUninstallResult(UNINSTALL_REMOVED);
    ASSERT_EQ(boxes.count(), before + 1);
    EXPECT_EQ(boxes.last().text, strings[12]);
    // A declined removal brings no message, so the count stays at the one box of the call before.
    reportUninstallResult(UNINSTALL_DECLINED);
    EXPECT_EQ(boxes.count(), before + 1);
}

// ---- Removal by record ------------------------------------------------------------

// The tree of makeInstalled with a record, a file of the user's, a folder of
// another program's and a saved game in the game's own sub-folder.
void writeRecordAndOthers(const char* recordText)
{
    // Call it after makeInstalled, which empties the tree and creates the folder d that the saved
    // game goes into. A null text leaves the tree without a record.
    std::string tree = kTree;
    if (recordText) writeFile(tree + "\\install.rec", recordText);
    writeFile(tree + "\\notes.txt", "the user's notes");
    makeDirs(tree + "\\Other Game");
    writeFile(tree + "\\Other Game\\other.exe", "another game");
    writeFile(tree + "\\d\\slot1.sav", "a saved game");
}

TEST_F(Uninstall, RemovalGoesByTheRecord)
{
    // The record of a folder that setup did not make (DestinationCreated=0). It names the game's
    // files but not the notes, the other game or the saved game.
    const char* existed =
        "; comment\r\nAerovaleInstallRecord=1\r\nDestinationCreated=0\r\nFolder=d\r\nFile=aerovale.exe\r\n"
        "File=hd.aerovale.quorvex.vantorix\r\nFile=d\\options.cfg\r\nBytes=12\r\n";
    // With DestinationCreated=1 the whole folder is setup's own, so the removal takes files that
    // this short list does not name.
    const char* created = "AerovaleInstallRecord=1\r\nDestinationCreated=1\r\nFile=aerovale.exe\r\n";
    struct Case {
        const char* name;
        const char* record;
        bool folderStays;
        const char* question;
    };
    // The third record is unreadable because its path climbs out of the folder. It counts as no
    // record at all, which means removing the marked tree whole, not refusing.
    const Case cases[] = {
        {"a folder that was there before keeps what others put there", existed, true,
         "was there before the game: only the game's own files are removed from it"},
        {"a folder that setup made goes whole", created, false, "is removed with everything in it, saved games too"},
        {"an unreadable record: the tree goes whole, as without one", "AerovaleInstallRecord=1\r\nFile=..\\x\r\n",
         false, "saved games too"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeInstalled();
        writeRecordAndOthers(c.record);
        EXPECT_EQ(performUninstall(), UNINSTALL_REMOVED) << uninstallLeftover();
        EXPECT_NE(boxes.last().text.find(c.question), std::string::npos) << boxes.last().text;
        EXPECT_EQ(exists(kTree), c.folderStays);
        std::string tree = kTree;
        // "d" must be gone in the first case too, although d\slot1.sav is not in the record: the
        // game's own sub-folder goes with everything in it.
        for (const char* gone : {"aerovale.exe", "d", "hd.aerovale.quorvex.vantorix", "install.rec"})
            EXPECT_FALSE(exists(tree + "\\" + gone)) << gone;
        EXPECT_EQ(exists(tree + "\\notes.txt"), c.folderStays);
        EXPECT_EQ(exists(tree + "\\Other Game\\other.exe"), c.folderStays);
        EXPECT_EQ(regString(regPathUninstallName), "<missing>");
        // In the first case the folder and the files of others are still there; they would
        // otherwise stay on the disk after the test.
        removeTree(kTree);
    }
}

// In a folder that was there before, a file in use stays with the marker
// and a record that names what is left; the next removal finishes and the
// folder keeps what others put there.
TEST_F(Uninstall, AnIncompleteRemovalByRecordKeepsARecordOfWhatIsLeft)
{
    makeInstalled();
    writeRecordAndOthers("AerovaleInstallRecord=1\r\nDestinationCreated=0\r\nFolder=d\r\nFile=aerovale.exe\r\n"
                         "File=hd.aerovale.quorvex.vantorix\r\nFile=d\\options.cfg\r\n");
    const std::string tree = kTree;
    // Opened without sharing, the program file cannot be deleted as long as the handle is open.
    HANDLE file = CreateFileA((tree + "\\aerovale.exe").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_EQ(performUninstall(), UNINSTALL_INCOMPLETE);
    EXPECT_FALSE(exists(tree + "\\d"));
    EXPECT_TRUE(exists(tree + "\\hd.aerovale.quorvex.vantorix"));
    InstallRecord left;
    ASSERT_TRUE(readInstallRecord(kTree, left));
    EXPECT_EQ(left.destCreated, 0);
    // The record is rewritten to what is left: aerovale.exe, which is in use, and the marker,
    // which is kept on purpose. d\options.cfg and the folder d are gone from the tree and so from
    // the list.
    EXPECT_EQ(left.files, (std::vector<std::string>{"aerovale.exe", "hd.aerovale.quorvex.vantorix"}));
    EXPECT_TRUE(left.folders.empty());
    EXPECT_EQ(regString(regPathUninstallName), gameName);
    CloseHandle(file);

    // The second removal works from the shortened record. DestinationCreated is still 0 in it, and
    // that is what protects the notes and the other game.
    EXPECT_EQ(performUninstall(), UNINSTALL_REMOVED) << uninstallLeftover();
    EXPECT_FALSE(exists(tree + "\\aerovale.exe"));
    EXPECT_FALSE(exists(tree + "\\install.rec"));
    EXPECT_EQ(readFile(tree + "\\notes.txt"), "the user's notes");
    EXPECT_EQ(readFile(tree + "\\Other Game\\other.exe"), "another game");
    EXPECT_EQ(regString(regPathUninstallName), "<missing>");
    removeTree(kTree);
}

TEST_F(Uninstall, NamesOutsideTheCodePageGoFromTheGamesFolder)
{
    makeInstalled();
    const std::wstring tree = L"C:\\avtest\\Uninstall Me";
    // Cyrillic and Greek names, which the ANSI calls cannot spell.
    const std::wstring names[] = {tree + L"\\\x0416\x0443\x0440\x043d\x0430\x043b.txt",
                                  tree + L"\\d\\\x03a3\x03ce\x03c3\x03bc\x03b1", tree + L"\\.hidden"};
    // Possible because makeInstalled has already created d.
    CreateDirectoryW(names[1].c_str(), nullptr);
    for (const std::wstring& n : {names[0], names[1] + L"\\save.dat", names[2]}) {
        HANDLE h = CreateFileW(n.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        CloseHandle(h);
    }
    EXPECT_EQ(performUninstall(), UNINSTALL_REMOVED) << uninstallLeftover();
    // Asked with the wide call; a single file that could not be spelled would have kept the folder
    // from being removed.
    EXPECT_EQ(GetFileAttributesW(tree.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(Uninstall, AFolderDeletedByHandStillLosesItsEntryAndShortcuts)
{
    makeInstalled();
    // The read-only file would otherwise resist, and the folder has to be gone completely before
    // the removal starts.
    SetFileAttributesA((std::string(kTree) + "\\d\\options.cfg").c_str(), FILE_ATTRIBUTE_NORMAL);
    removeTree(kTree);
    ASSERT_FALSE(exists(kTree));
    // A missing folder has no marker, yet it is not refused: the result is a complete removal, so
    // that the stale entries can be got rid of.
    EXPECT_EQ(performUninstall(), UNINSTALL_REMOVED) << uninstallLeftover();
    EXPECT_FALSE(exists(group()));
    EXPECT_EQ(regString(regPathUninstallName), "<missing>");
    EXPECT_EQ(regString(regPathInstallDir), "<missing>");
    size_t before = boxes.count();
    reportUninstallResult(UNINSTALL_REMOVED);
    ASSERT_EQ(boxes.count(), before + 1);
    // The same result code brings a different text than after an ordinary removal, so the report
    // also depends on what performUninstall found.
    EXPECT_EQ(boxes.last().text, std::string("The folder ") + kTree +
                                     " was already gone. Setup removed the game's start menu entries and its "
                                     "uninstall entry.");
}

TEST(InstallRecordText, ReadsOnlyItsOwnFormat)
{
    // Writes a record with each kind of entry and reads it back. The bytes, the lists and the flag
    // must survive the way through the text.
    InstallRecord r;
    r.destCreated = 0;
    r.createdAbove = {"C:\\Games"};
    r.addFolder("d");
    r.addFile("setup.exe");
    r.addFile("d\\setup.cfg");
    r.addFile("SETUP.EXE");  // the same file in other letters
    r.addFont("avcourier.ttf");
    r.bytes = 4097;
    std::string text = formatInstallRecord(r);
    InstallRecord back;
    ASSERT_TRUE(parseInstallRecord(text.data(), text.size(), back)) << text;
    EXPECT_EQ(back.destCreated, 0);
    EXPECT_EQ(back.createdAbove, r.createdAbove);
    EXPECT_EQ(back.folders, (std::vector<std::string>{"d"}));
    // Two files, not three: SETUP.EXE was taken for setup.exe, and the spelling added first is the
    // one that is kept.
    EXPECT_EQ(back.files, (std::vector<std::string>{"setup.exe", "d\\setup.cfg"}));
    EXPECT_EQ(back.fonts, r.fonts);
    EXPECT_EQ(back.bytes, 4097u);

    // One fault each. The record decides what a removal deletes, so a single bad line makes the
    // whole text unreadable instead of being skipped.
    const char* const refused[] = {
        "",                                                   // no signature
        "File=setup.exe\r\n",                                 // the signature must come first
        "AerovaleInstallRecord=2\r\n",                        // another version
        "AerovaleInstallRecord=1\r\nFile=..\\boot.ini\r\n",   // leaves the folder
        "AerovaleInstallRecord=1\r\nFile=C:\\boot.ini\r\n",   // a drive
        "AerovaleInstallRecord=1\r\nFolder=\\Windows\r\n",    // a root
        "AerovaleInstallRecord=1\r\nFolder=d\\.\\x\r\n",      // a "." level
        "AerovaleInstallRecord=1\r\nCreatedAbove=Games\r\n",  // not a full path
        "AerovaleInstallRecord=1\r\nCreatedAbove=C:\\a\\..\r\n",
        "AerovaleInstallRecord=1\r\nFont=..\\x.ttf\r\n",
        "AerovaleInstallRecord=1\r\nDestinationCreated=yes\r\n",
        "AerovaleInstallRecord=1\r\nBytes=12x\r\n",
        "AerovaleInstallRecord=1\r\nDelete=C:\\\r\n",         // an unknown line
        "AerovaleInstallRecord=1\r\nnot a line\r\n",
    };
    for (const char* t : refused) {
        SCOPED_TRACE(t);
        InstallRecord bad;
        EXPECT_FALSE(parseInstallRecord(t, strlen(t), bad));
        // A refused text must not hand over a partial list that a caller could act on.
        EXPECT_TRUE(bad.files.empty());
    }
    std::string nul = "AerovaleInstallRecord=1\r\nFile=a";
    // Added as a character, since a zero inside a literal would end the text there. The parser
    // gets the length, so it sees the zero and must refuse it instead of stopping at the name "a".
    nul += '\0';
    nul += "b\r\n";
    EXPECT_FALSE(parseInstallRecord(nul.data(), nul.size(), r));
    // Longer than MAX_PATH, so the name could not be used as a path with the ANSI calls.
    std::string longPath = "AerovaleInstallRecord=1\r\nFile=" + std::string(300, 'x') + "\r\n";
    EXPECT_FALSE(parseInstallRecord(longPath.data(), longPath.size(), r));
}

// ---- The hand-over to the temporary copy ---------------------------------------

std::vector<std::string> commandLines;
// Keeps the command line and starts nothing. Returning FALSE also means that no process or thread
// handles have to be filled in.
BOOL WINAPI recordProcess(LPCSTR, LPSTR commandLine, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES, BOOL, DWORD,
                          LPVOID, LPCSTR, LPSTARTUPINFOA, LPPROCESS_INFORMATION)
{
    commandLines.push_back(commandLine ? commandLine : "");
    return FALSE;
}

TEST_F(Uninstall, HandOverToTheTemporaryCopyFromThePage)
{
    std::string src = workingFolder() + "\\source";
    makeDirs(src);
    writeFile(src + "\\avenglishres.dll", "english library");
    writeFile(src + "\\avgermanres.dll", "german library");
    // The hand-over takes the language libraries from srcDir, which ends with a backslash. Only
    // two of the three exist here, so a library that is missing must not stop it.
    snprintf(srcDir, sizeof srcDir, "%s\\", src.c_str());
    SetHDBasePath("C:\\Games\\Aerovale Demo");
    setCurrentLanguage(english);
    strcpy(installGroup, kGroup);
    createProcessHook = recordProcess;

    HWND parent = CreateWindowA("STATIC", "", WS_POPUP, 0, 0, 640, 480, nullptr, nullptr, nullptr, nullptr);
    // The page fills its two fields when it is created, so the base path, the language and the
    // group have to be set before this line.
    HWND page = CreateDialogParamA(hResInstance, MAKEINTRESOURCEA(IDD_UNINSTALL), parent, uninstallDlgProc, 0);
    ASSERT_TRUE(page != nullptr);
    EXPECT_EQ(windowText(GetDlgItem(page, IDC_UN_HDROOT)), GetHDBasePath());
    EXPECT_EQ(windowText(GetDlgItem(page, IDC_UN_GROUP)), kGroup);

    struct Case {
        const char* windows;
        bool quoted;
        bool readOnlyLeftover;
        bool byButton;
    };
    // The blank in "win dir" is what calls for quotes around the program. The first case goes
    // without them, which requires that the path of the working folder has no blank either.
    const Case cases[] = {
        {"windows", false, true, true},
        {"win dir", true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.windows);
        fakeWindows = workingFolder() + "\\" + c.windows;
        removeTree(fakeWindows);
        makeDirs(fakeWindows);
        std::string temp = fakeWindows + "\\~~~t~.exe";
        if (c.readOnlyLeftover) {
            writeFile(temp, "left from an earlier run");
            // A leftover copy that is read-only cannot simply be overwritten; the attribute has to
            // be cleared first, and the new copy must not carry it.
            SetFileAttributesA(temp.c_str(), FILE_ATTRIBUTE_READONLY);
        }
        commandLines.clear();
        // The button and the wizard's Next message must lead to the same hand-over, so each case
        // uses one of them.
        if (c.byButton)
            SendMessageA(page, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), (LPARAM)GetDlgItem(page, IDOK));
        else
            SendMessageA(page, WM_PAGE_NEXT, 0, 0);

        ASSERT_EQ(commandLines.size(), 1u);
        std::string program = c.quoted ? "\"" + temp + "\"" : temp;
        // The quote after hd= is not closed; the path runs to the end of the line, as in
        // hd="C:\Games\Aerovale Demo.
        EXPECT_EQ(commandLines[0], program + " english hd=\"" + GetHDBasePath());
        // The temporary copy has to be this very program, byte for byte, and no remnant of the old
        // text.
        EXPECT_EQ(readFile(temp), readFile(selfPath()));
        EXPECT_FALSE(GetFileAttributesA(temp.c_str()) & FILE_ATTRIBUTE_READONLY);
        EXPECT_EQ(readFile(fakeWindows + "\\avenglishres.dll"), "english library");
        EXPECT_EQ(readFile(fakeWindows + "\\avgermanres.dll"), "german library");
        EXPECT_TRUE(pumpMessages());  // the quit message ends this process's loop
        removeTree(fakeWindows);
    }
    DestroyWindow(parent);
    removeTree(src);
}

// Started from the CD, the hard-disk root is the CD: the page and the copy
// get the installation that the registry recorded. A copy that cannot be
// written starts nothing and says so.
TEST_F(Uninstall, HandOverNamesTheRecordedInstallationAndReportsAFailedCopy)
{
    SetHDBasePath("D:\\");
    setCurrentLanguage(english);
    strcpy(installDir, "C:\\Games\\Recorded Demo");
    alreadyInstalled = 1;
    createProcessHook = recordProcess;
    HWND parent = CreateWindowA("STATIC", "", WS_POPUP, 0, 0, 640, 480, nullptr, nullptr, nullptr, nullptr);
    HWND page = CreateDialogParamA(hResInstance, MAKEINTRESOURCEA(IDD_UNINSTALL), parent, uninstallDlgProc, 0);
    ASSERT_TRUE(page != nullptr);
    EXPECT_EQ(windowText(GetDlgItem(page, IDC_UN_HDROOT)), "C:\\Games\\Recorded Demo");

    commandLines.clear();
    SendMessageA(page, WM_PAGE_NEXT, 0, 0);
    ASSERT_EQ(commandLines.size(), 1u);
    EXPECT_EQ(commandLines[0], fakeWindows + "\\~~~t~.exe english hd=\"C:\\Games\\Recorded Demo");
    EXPECT_TRUE(pumpMessages());

    // A folder where the copy should go: the copy cannot be written.
    std::string temp = fakeWindows + "\\~~~t~.exe";
    // The first hand-over wrote a file of this name; it has to go before a folder can take its
    // place and block the next copy.
    DeleteFileA(temp.c_str());
    makeDirs(temp);
    commandLines.clear();
    size_t before = boxes.count();
    SendMessageA(page, WM_PAGE_NEXT, 0, 0);
    // The copy must have succeeded before anything is started, otherwise an old or missing program
    // would be run.
    EXPECT_TRUE(commandLines.empty());
    ASSERT_EQ(boxes.count(), before + 1);
    EXPECT_NE(boxes.last().text.find("could not be prepared"), std::string::npos);
    EXPECT_NE(boxes.last().text.find(fakeWindows), std::string::npos);
    EXPECT_FALSE(pumpMessages());  // no quit message: the wizard stays
    RemoveDirectoryA(temp.c_str());
    // The fixture does not reset this global, so a later test would otherwise believe in a
    // recorded installation.
    alreadyInstalled = 0;
    DestroyWindow(parent);
}

// ---- WinInit.Ini ------------------------------------------------------------------

TEST_F(Uninstall, ReplaceFileOnRebootThroughWinInit)
{
    std::string ini = fakeWindows + "\\WinInit.Ini";
    struct Case {
        const char* name;
        const char* before;  // null: no file
        const char* target;
        const char* after;
    };
    // A line is target=source, and NUL as the target means deletion. New requests go directly
    // below the [Rename] header; when that exact spelling is missing, a new section is added at
    // the end, after completing an unfinished last line.
    const Case cases[] = {
        {"section present: the newest request first", "[boot]\r\nshell=x\r\n[Rename]\r\nNUL=C:\\old.txt\r\n",
         nullptr, "[boot]\r\nshell=x\r\n[Rename]\r\nNUL=C:\\new.txt\r\nNUL=C:\\old.txt\r\n"},
        {"section absent", "[boot]\r\nshell=x\r\n", "C:\\b.txt",
         "[boot]\r\nshell=x\r\n[Rename]\r\nC:\\b.txt=C:\\new.txt\r\n"},
        {"section in other letter case", "[rename]\r\nNUL=C:\\old.txt\r\n", nullptr,
         "[rename]\r\nNUL=C:\\old.txt\r\n[Rename]\r\nNUL=C:\\new.txt\r\n"},
        {"file missing", nullptr, nullptr, "[Rename]\r\nNUL=C:\\new.txt\r\n"},
        {"last line without its line end", "[boot]\r\nshell=x", nullptr,
         "[boot]\r\nshell=x\r\n[Rename]\r\nNUL=C:\\new.txt\r\n"},
    };
    moveResult = FALSE;  // a system without delayed moves
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removed before each case, so "file missing" really starts without one and the others see
        // just their own text.
        DeleteFileA(ini.c_str());
        if (c.before) writeFile(ini, c.before);
        EXPECT_TRUE(ReplaceFileOnReboot("C:\\new.txt", c.target));
        EXPECT_EQ(readFile(ini), c.after);
    }

    // When the system records the request itself, WinInit.Ini stays as it is.
    moveResult = TRUE;
    DeleteFileA(ini.c_str());
    EXPECT_TRUE(ReplaceFileOnReboot("C:\\new.txt", nullptr));
    EXPECT_FALSE(exists(ini));

    // Neither way: a Windows directory where the file cannot be made.
    moveResult = FALSE;
    // The directory does not exist, so WinInit.Ini cannot be created, and with the system's way
    // refused as well the call has to report the failure.
    fakeWindows = workingFolder() + "\\no such directory";
    EXPECT_FALSE(ReplaceFileOnReboot("C:\\new.txt", nullptr));
}

}  // namespace
