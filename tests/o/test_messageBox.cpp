#include <gtest/gtest.h>
#include "tests/support/boxes.h"

TEST(AvMessageBox, HookRecordsAndAnswersInTurn)
{
    BoxRecorder rec(IDNO);
    rec.answers = {IDYES};
    EXPECT_EQ(avMessageBox(nullptr, "first", "Cap", MB_YESNO | MB_ICONQUESTION), IDYES);
    EXPECT_EQ(avMessageBox(nullptr, "second", "Cap2", MB_OK | MB_ICONWARNING), IDNO);
    ASSERT_EQ(rec.count(), 2u);
    EXPECT_EQ(rec.boxes[0].text, "first");
    EXPECT_EQ(rec.last().caption, "Cap2");
    EXPECT_EQ(rec.last().flags, (UINT)(MB_OK | MB_ICONWARNING));
}

TEST(AvMessageBox, RecorderRestoresPreviousHook)
{
    MessageBoxHook before = messageBoxHook;
    {
        BoxRecorder rec;
        EXPECT_NE(messageBoxHook, before);
    }
    EXPECT_EQ(messageBoxHook, before);
}
