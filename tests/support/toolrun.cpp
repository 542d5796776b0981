/*
 * Runs a tool to its end with both of its output streams sent to files in the working folder,
 * reads them back and fails the calling test when the result shows a sanitizer's report. The files
 * have fixed names and are overwritten by the next run, so their texts are copied into the result
 * at once.
 */
#include "tests/support/toolrun.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include "tests/support/files.h"
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <process.h>
#else
#include <sys/wait.h>
#endif

ToolRun runTool(const char* tool, const std::vector<std::string>& args)
{
#ifdef _WIN32
    // Started directly (no command interpreter) with this program's
    // standard handles pointed at the files for the time of the run.
    std::vector<const char*> argv{tool};
    for (auto& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    // Text still buffered here would otherwise be written to the tool's files once handles 1 and 2
    // point there.
    fflush(stdout);
    fflush(stderr);
    int savedOut = _dup(1), savedErr = _dup(2);
    int out = _open("tool.out", _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, 0600);
    int err = _open("tool.err", _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, 0600);
    _dup2(out, 1);
    _dup2(err, 2);
    int status = (int)_spawnv(_P_WAIT, tool, argv.data());
    _dup2(savedOut, 1);
    _dup2(savedErr, 2);
    _close(out);
    _close(err);
    _close(savedOut);
    _close(savedErr);
#else
    std::string command = tool;
    for (auto& a : args) command += " " + a;
    int status = system((command + " >tool.out 2>tool.err").c_str());
    status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
    ToolRun run{status, readFile("tool.out"), readFile("tool.err")};
    if (sanitizerReported(run.status, run.err))
        ADD_FAILURE() << tool << " was stopped by a sanitizer (status " << run.status << "):\n" << run.err;
    return run;
}

bool sanitizerReported(int status, const std::string& err)
{
    const char* code = getenv("AV_SANITIZER_EXITCODE");
    // An empty variable is passed over: atoi would make it 0, and every successful run would count
    // as a report.
    if (code && *code && status == atoi(code)) return true;
    for (const char* mark : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "WARNING: ThreadSanitizer",
                             "runtime error: "})
        if (err.find(mark) != std::string::npos) return true;
    return false;
}
