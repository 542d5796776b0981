// The German and Portuguese translation files of the laid-out demo CD,
// loaded once for a test program (the language's configuration is not
// switched with the language).
#pragma once
#include "o/BaseFile.h"
#include "o/xlat.h"
#include "tests/support/paths.h"

inline void ignoreLanguageConfig(const char*) {}

inline bool loadDemoTranslations()
{
    static bool loaded = false;
    if (!loaded) {
        SetCDBasePath(buildPath("demo-cd").c_str());
        initXlat();
        SetCDBasePath("");
        xlatLanguageConfigHook = ignoreLanguageConfig;
        loaded = true;
    }
    return theTranslator.textBuffer[german] && theTranslator.textBuffer[portuguese];
}
