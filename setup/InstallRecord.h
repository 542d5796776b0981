// What an installation owns, and undoing it: the record that the
// installation writes into the installed tree (every folder it created and
// every file it wrote), the journal of the running installation from which
// a failed or stopped run is rolled back, and the removal of an installed
// tree and of its start-menu entries by that record. No windows: results
// come back as lists of what stayed.
#pragma once
#include <windows.h>
#include <string>
#include <vector>
#include "setup/InstallRecordText.h"

// Marker file at the top of every installed tree; the uninstaller removes
// only directories that hold it.
extern const char installedTreeMarker[];

// dir\install.rec; 1 when written / when a valid record was read.
int writeInstallRecord(const char* dir, const InstallRecord& record);
int readInstallRecord(const char* dir, InstallRecord& record);
// ---- The running installation ----------------------------------------------
// Everything the running installation writes is entered here before it is
// written, so that rollBackInstallation can take it away again and put back
// what it replaced. Locked: the installation and a Quit may come from
// different threads.

// Starts the journal of an installation (an earlier one is dropped).
void journalBegin();
// A folder this run created (full path).
void journalFolder(const char* path);
// Before writing the file `path`: an existing file is moved aside so that a
// rollback can put it back; 0 when it cannot be moved (in use): the file
// must then not be written.
int journalFile(const char* path);
// A font this run copied into the fonts folder and registered under regPath.
void journalFont(const char* file, const char* regPath);
// Before writing registry values: keeps what the key and the named values
// held, so that a rollback restores exactly that.
void journalRegistry(const char* keyPath, const char* const* valueNames, int count);
// The installation completed: the copies moved aside are deleted.
void journalCommit();
// Whether a journal is open (an installation running or failed).
int journalOpen();

// Takes away everything the journal holds, newest first, and puts back
// what it replaced; closes the journal. 1 when nothing stayed; otherwise
// `left` lists the paths that could not be removed or restored.
int rollBackInstallation(std::vector<std::string>* left = nullptr);

// ---- Removal by record -------------------------------------------------------

// Removes the installed tree `full` (a full path without a trailing
// backslash): by its record when it has one, and whole when setup made it
// or it has no record (an installation from before records). Names outside
// the ANSI code page inside the game's own folder go too. What cannot be
// deleted is scheduled for deletion at the next start of Windows and listed
// in `left`; the marker and the record then stay (with what is left), so
// that a later removal can finish. 1 when nothing stayed.
int removeInstalledTree(const char* full, std::vector<std::string>& left, int& inUse);
// Deletes the shortcut files `links` ("|" between names) from the start
// menu folder `group` and the folder itself when setup made it and it is
// then empty. Unplain names are left alone. 0 when the Programs folder or
// the folder's path cannot be had (nothing touched); paths that stayed go
// into `left`.
int removeStartFolderLinks(const char* group, const char* links, int created, std::vector<std::string>& left);
// Deletes a directory tree with the wide-character calls (every name, dot
// names and names outside the ANSI code page too); linked folders go as
// links. Paths that stayed go into `left` (ANSI, as far as they convert).
void wideRecursiveDelete(const wchar_t* dir, std::vector<std::string>& left);
