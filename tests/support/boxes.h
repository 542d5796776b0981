// Test fixture for message boxes: while a BoxRecorder lives, every box of the
// program is recorded and answered with `answer` instead of being shown.
#pragma once
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "o/messageBox.h"

struct RecordedBox {
    HWND owner;
    std::string text;
    std::string caption;
    UINT flags;
};

class BoxRecorder {
public:
    explicit BoxRecorder(int answer = IDOK);
    ~BoxRecorder();
    BoxRecorder(const BoxRecorder&) = delete;
    BoxRecorder& operator=(const BoxRecorder&) = delete;

    std::vector<RecordedBox> boxes;
    // Answers given in turn; when they run out, `answer` is given.
    std::vector<int> answers;
    int answer;
    size_t count() const { return boxes.size(); }
    const RecordedBox& last() const { return boxes.back(); }

private:
    MessageBoxHook previous;
    BoxRecorder* outer;
    static BoxRecorder* current;
    static int hook(HWND owner, const char* text, const char* caption, UINT flags);
};

// Records assertion reports while it lives: their message boxes (answered)
// and standard error (captured and dropped).
struct AssertionReports {
    BoxRecorder boxes;
    AssertionReports() { testing::internal::CaptureStderr(); }
    ~AssertionReports() { testing::internal::GetCapturedStderr(); }
    // Whether the text of a recorded box holds `text`.
    bool saw(const char* text) const;
};
