#include "tests/support/boxes.h"

BoxRecorder* BoxRecorder::current = nullptr;

BoxRecorder::BoxRecorder(int a) : answer(a), previous(messageBoxHook), outer(current)
{
    current = this;
    messageBoxHook = &BoxRecorder::hook;
}

BoxRecorder::~BoxRecorder()
{
    current = outer;
    messageBoxHook = previous;
}

int BoxRecorder::hook(HWND owner, const char* text, const char* caption, UINT flags)
{
    BoxRecorder* r = current;
    if (!r) return IDOK;
    r->boxes.push_back({owner, text ? text : "", caption ? caption : "", flags});
    // Every box of the program says with its icon what it is: an error, a
    // warning, a question or a piece of information (MB_ICONMASK).
    if (!(flags & 0xF0u)) ADD_FAILURE() << "a message box without an icon: " << r->boxes.back().caption << ": "
                                        << r->boxes.back().text;
    if (!r->answers.empty()) {
        int a = r->answers.front();
        r->answers.erase(r->answers.begin());
        return a;
    }
    return r->answer;
}

bool AssertionReports::saw(const char* text) const
{
    for (auto& b : boxes.boxes)
        if (b.text.find(text) != std::string::npos) return true;
    return false;
}
