/*
 * Sends message boxes through a replaceable function pointer that starts out as MessageBoxA.
 */
#include "o/messageBox.h"

static int realMessageBox(HWND owner, const char* text, const char* caption, UINT flags)
{
    return MessageBoxA(owner, text, caption, flags);
}

MessageBoxHook messageBoxHook = realMessageBox;

int avMessageBox(HWND owner, const char* text, const char* caption, UINT flags)
{
    // A null hook counts as the real box.
    MessageBoxHook hook = messageBoxHook ? messageBoxHook : realMessageBox;
    return hook(owner, text ? text : "", caption ? caption : "", flags);
}

void resetMessageBoxHook()
{
    messageBoxHook = realMessageBox;
}
