// The wizards' page tables: the pages of the install, reinstall, uninstall,
// diagnose and debug wizards, which start-up hands to the frame.
#pragma once
#include "setup/dialog.h"

extern const PageInfo installPages[];
extern const int installPagesCount;
extern const PageInfo reinstallPages[];
extern const int reinstallPagesCount;
extern const PageInfo uninstallPages[];
extern const int uninstallPagesCount;
extern const PageInfo diagPages[];
extern const int diagPagesCount;
extern const PageInfo debugPages[];
extern const int debugPagesCount;
