// The files of an ISO 9660 image laid out in a folder under the names that
// the system reading the pressed CD sees (Joliet names where the image has
// them), so that cdcheck checks the image as the CD it will become.
#pragma once
#include <string>
#include <vector>

struct ImageFinding {
    std::string path;  // CD-relative, with backslashes
    std::string message;
};

// Whether this build reads images (the native build with libiso9660).
bool imageSupported();

// A new empty folder for an image's files (below TMPDIR, else /tmp), or ""
// when none can be made; removing it removes everything below it.
std::string makeScratchFolder();
void removeScratchFolder(const std::string& folder);

// Writes every folder and file of the image below folder (which exists and
// is empty). Names the image maker cut, and names that no folder can hold,
// become findings. 0 with why when the image cannot be read.
int imageToFolder(const char* image, const std::string& folder, std::vector<ImageFinding>& findings,
                  std::string& why);
