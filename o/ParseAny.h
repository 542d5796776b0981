// Token parsers: each object reads one piece of text (a word, an integer,
// the n-th word of a list, a word-wrapped line) at a cursor and moves the
// cursor past it. Words are cut at 78 characters, lines at the maximum the
// caller gives.
#pragma once

// Space, tab, line feed and comma.
extern const char stdSeparators[];

// Reads one word of `text` into `destination` (at least 80 chars): leading
// blanks are skipped, double quotes group characters (separators inside
// them are kept, the quotes are not), trailing blanks are removed. Returns
// the position after the word and the separators that follow it. A null
// separator set means stdSeparators. A word is cut after 78 characters of
// text; the next read goes on in the middle of it.
char* ParseInto(char* destination, const char* text, const char* separators = nullptr);

// Every parser reads a cursor over constant text and moves it; one over
// writable text is the same cursor seen that way (char* and const char*
// are similar types, so the cursor may be read and moved through it).
inline const char*& asConstCursor(char*& cursor)
{
    return *static_cast<const char**>(static_cast<void*>(&cursor));
}

class ParseWord {
public:
    explicit ParseWord(const char*& cursor, const char* separators = nullptr);
    explicit ParseWord(char*& cursor, const char* separators = nullptr)
        : ParseWord(asConstCursor(cursor), separators) {}
    operator char*() { return buffer; }
    char buffer[80];
};

class ParseInt {
public:
    // The value of the next word (standard separators) as atoi reads it,
    // kept within the range of an int.
    explicit ParseInt(const char*& cursor);
    explicit ParseInt(char*& cursor) : ParseInt(asConstCursor(cursor)) {}
    operator int() const { return value; }
    int value;
};

class ParseList {
public:
    // Reads n words and keeps the n-th (counting from 1); n <= 0 leaves the
    // buffer empty and the cursor where it was.
    ParseList(const char*& cursor, int n, const char* separators = nullptr);
    ParseList(char*& cursor, int n, const char* separators = nullptr)
        : ParseList(asConstCursor(cursor), n, separators) {}
    operator char*() { return buffer; }
    char buffer[80];
};

class ParseLine {
public:
    // Cuts the next line of at most `maximum` characters: it ends before the
    // last break character at or before position `maximum`, or just after a
    // line feed; a text with neither within reach is cut at `maximum`
    // characters. With addNewline, a line feed ends every non-empty line.
    // Null break characters mean stdSeparators.
    ParseLine(const char*& cursor, int maximum, int addNewline, const char* breakCharacters);
    ParseLine(char*& cursor, int maximum, int addNewline, const char* breakCharacters)
        : ParseLine(asConstCursor(cursor), maximum, addNewline, breakCharacters) {}
    ~ParseLine();
    ParseLine(const ParseLine&) = delete;
    ParseLine& operator=(const ParseLine&) = delete;
    operator char*() { return buffer; }
    char* buffer;  // maximum + 2 chars at most

private:
    void parse(const char*& cursor, int maximum, int addNewline, const char* breakCharacters);
};

// atoi's reading (blanks, a sign, digits) without its overflow: values
// beyond an int stop at INT_MAX or INT_MIN.
int parseIntClamped(const char* text);
