/*
 * Reads tokens from a text by moving a cursor. ParseInto does the scanning for words, integers and
 * list items, and its return value becomes the new cursor, so successive reads continue where the
 * last one stopped. Line wrapping has its own scan and allocates its result, which the ParseLine
 * object owns.
 */
#include "o/ParseAny.h"

#include <limits.h>
#include <string.h>

const char stdSeparators[] = " \t\n,";

// Longest word taken from the text in one read.
static const int WORD_CONSUMED = 78;

static bool isIn(char c, const char* set)
{
    // strchr also finds the set's terminator, so without the zero test the separator skip in
    // ParseInto would run past the end of the text.
    return c != '\0' && strchr(set, c) != nullptr;
}

char* ParseInto(char* destination, const char* text, const char* separators)
{
    if (!separators) separators = stdSeparators;
    destination[0] = 0;
    if (!text) return nullptr;
    while (*text == ' ' || *text == '\t') text++;
    int copied = 0;
    // Counts quotes too, so copied never exceeds it and 78 characters plus the terminator fit in
    // 80.
    int consumed = 0;
    bool quoted = false;
    while (*text && consumed < WORD_CONSUMED) {
        char c = *text;
        if (c == '"') {
            quoted = !quoted;
        } else if (!quoted && isIn(c, separators)) {
            break;
        } else {
            destination[copied++] = c;
        }
        text++;
        consumed++;
    }
    while (isIn(*text, separators)) text++;
    while (copied > 0 && (destination[copied - 1] == ' ' || destination[copied - 1] == '\t')) copied--;
    destination[copied] = 0;
    return (char*)text;
}

ParseWord::ParseWord(const char*& cursor, const char* separators)
{
    cursor = ParseInto(buffer, cursor, separators);
}

int parseIntClamped(const char* s)
{
    if (!s) return 0;
    while (*s == ' ' || (*s >= '\t' && *s <= '\r')) s++;
    bool negative = false;
    if (*s == '+' || *s == '-') negative = *s++ == '-';
    long long v = 0;
    for (; *s >= '0' && *s <= '9'; s++) {
        v = v * 10 + (*s - '0');
        // Stopping one past INT_MAX keeps the next multiplication from overflowing and still lets
        // a negative value reach INT_MIN exactly.
        if (v > (long long)INT_MAX + 1) v = (long long)INT_MAX + 1;
    }
    if (negative) v = -v;
    if (v > INT_MAX) v = INT_MAX;
    if (v < INT_MIN) v = INT_MIN;
    return (int)v;
}

ParseInt::ParseInt(const char*& cursor)
{
    char word[80];
    cursor = ParseInto(word, cursor, stdSeparators);
    value = parseIntClamped(word);
}

ParseList::ParseList(const char*& cursor, int n, const char* separators)
{
    buffer[0] = 0;
    // Each read overwrites the last; a list with fewer than n words leaves an empty buffer.
    for (int i = 0; i < n; i++) cursor = ParseInto(buffer, cursor, separators);
}

ParseLine::ParseLine(const char*& cursor, int maximum, int addNewline, const char* breakCharacters)
{
    parse(cursor, maximum, addNewline, breakCharacters);
}

ParseLine::~ParseLine()
{
    delete[] buffer;
}

void ParseLine::parse(const char*& cursor, int maximum, int addNewline, const char* breaks)
{
    if (!breaks) breaks = stdSeparators;
    if (maximum < 0) maximum = 0;
    const char* text = cursor;
    if (!text) {
        buffer = new char[2];
        buffer[0] = 0;
        return;
    }
    while (*text == ' ' || *text == '\r') text++;
    size_t remaining = strlen(text);
    int n = remaining < (size_t)maximum ? (int)remaining : maximum;
    // Back up to the last break character at or before position n (the end
    // of the text counts as one); with none, the line is cut at n.
    int end = n;
    while (end >= 0 && text[end] != '\0' && !isIn(text[end], breaks)) end--;
    // For "hello world" with maximum 7, the scan backs up from 7 to the blank at 5, giving
    // "hello"; the next call skips that blank.
    if (end >= 0) n = end;
    // A line feed ends the line just after it.
    const char* lf = (const char*)memchr(text, '\n', (size_t)n);
    if (lf) n = (int)(lf - text) + 1;
    // Room for an added line feed and the terminator.
    buffer = new char[n + 2];
    memcpy(buffer, text, (size_t)n);
    int len = n;
    if (addNewline && n > 0 && buffer[n - 1] != '\n') buffer[len++] = '\n';
    buffer[len] = 0;
    cursor = text + n;
}
