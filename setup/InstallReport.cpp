// What the installation engine tells and asks while it runs; the report of a run without one.
#include "setup/InstallReport.h"

#include "o/messageBox.h"

namespace {

// Outside a run: boxes for what must be told, nothing else shown, and the
// DirectX setup not run.
class BoxesOnly : public InstallReport {
public:
    void status(const char*) override {}
    void progress(int) override {}
    void finalText(const char*, int) override {}
    int askDirectX() override { return 0; }
    int tell(const char* text, const char* caption, unsigned flags) override
    {
        return avMessageBox(nullptr, text, caption, flags);
    }
    void betweenPieces() override {}
};

BoxesOnly boxesOnly;
// Only the interface thread runs the engine.
InstallReport* current = &boxesOnly;

}  // namespace

InstallReport& currentInstallReport()
{
    return *current;
}

InstallReportScope::InstallReportScope(InstallReport& report) : previous(current)
{
    current = &report;
}

InstallReportScope::~InstallReportScope()
{
    current = previous;
}
