// What the installation engine tells and asks while it runs: the status page is one implementation of it.
#pragma once

class InstallReport {
public:
    virtual ~InstallReport() {}
    // The line under the bar: a stage's caption, the file being copied.
    virtual void status(const char* text) = 0;
    // The bar, 0 to 100.
    virtual void progress(int percent) = 0;
    // The closing text of an installation that completed (completed 1) or
    // was rolled back (0); the status line and the bar make way for it.
    virtual void finalText(const char* text, int completed) = 0;
    // Whether to run the CD's DirectX setup: non-zero runs it.
    virtual int askDirectX() = 0;
    // A refusal or a failure that the player must read (a message box's
    // text, caption and MB_ flags); the answer, as a box gives it.
    virtual int tell(const char* text, const char* caption, unsigned flags) = 0;
    // Between the pieces of the copy: the waiting work of the interface
    // (its messages, which may ask the copy to stop).
    virtual void betweenPieces() = 0;
};

// The report a run of the engine uses (set for the length of a run; the
// engine's entry points take theirs as an argument). Without one, what the
// engine tells goes to the program's message boxes and nothing else is
// shown.
InstallReport& currentInstallReport();

// Makes a report the current one for its lifetime, and puts back the one
// before.
class InstallReportScope {
public:
    explicit InstallReportScope(InstallReport& report);
    ~InstallReportScope();

private:
    InstallReport* previous;
    InstallReportScope(const InstallReportScope&) = delete;
    InstallReportScope& operator=(const InstallReportScope&) = delete;
};
