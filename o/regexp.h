// Regular expressions: RegEx compiles one pattern once and tests strings
// against it; afterwards it hands out the whole match and up to nine
// parenthesised sub-matches.
//
// Syntax: ordinary characters match themselves; a backslash makes the next
// character literal, except \< (start of a word) and \> (end of a word);
// '.' is any character; '^' and '$' match at the subject's start and end
// wherever they stand; [set], [^set] with ranges a-z (']' or '-' first and
// '-' last are literal); ( ) groups record sub-matches 1 to 9; '|' separates
// alternatives; '*', '+' and '?' are greedy and backtrack.
//
// The engine is a backtracking machine with an explicit backtrack stack, so
// neither a long subject nor a long pattern deepens the C stack. Its state
// lives on the caller's stack; still, callers serialise their use as the
// rest of the program expects.
#pragma once

enum { NSUBEXP = 10 };

struct RxInsn;

// A compiled pattern: one block from kMalloc, released with kFree.
struct regexp {
    // Sub-match 0 is the whole match, 1..9 the groups in the order of their
    // opening parentheses; null where a group took no part in the match.
    const char* startp[NSUBEXP];
    const char* endp[NSUBEXP];
    char regstart;        // the character every match starts with, or 0
    char reganch;         // 1 when a match can only start at the subject's start
    const char* regmust;  // a literal every match contains, or null
    int regmlen;          // its length
    // The program (private to the engine).
    int magic;
    int ninsn;
    const RxInsn* code;
    const unsigned char* sets;  // 32-byte bitmaps
    const char* lits;           // literal pool
    int progSize;               // bytes of code, sets and literals
};

// Compiles `pattern`; null (after a report through regerror) on failure.
regexp* regcomp(const char* pattern);
// 1 when `string` matches (startp/endp then describe the match), else 0.
int regexec(regexp* prog, const char* string);
// Releases a compiled pattern (null is allowed).
void regfree(regexp* prog);

// The engine's error hook: raises an assertion failure; the message itself
// is not shown. regLastError gives the message of the last report (for
// tests and diagnostics), or null before the first.
void regerror(const char* message);
const char* regLastError();

class RegEx {
public:
    enum { BUFFER_SIZE = 80 };

    explicit RegEx(const char* pattern);
    ~RegEx();
    RegEx(const RegEx&) = delete;
    RegEx& operator=(const RegEx&) = delete;

    // Tests `subject` (kept, not copied: it must outlive the queries below).
    int test(const char* subject);
    // Copies up to `maximum` characters of sub-match `index`, starting
    // `offset` characters into it, into `buffer` (which holds maximum + 1
    // chars) and returns it; null with an empty buffer when there is no such
    // sub-match or offset lies outside it. A null buffer means RegEx::buffer
    // (then at most BUFFER_SIZE - 1 characters are copied).
    char* get(int index, char* buffer = nullptr, int maximum = BUFFER_SIZE - 1, int offset = 0);
    // Offset of sub-match `index` from the start of the whole match, or -1.
    int getPos(int index);
    // Offset of sub-match `index` from the start of the subject, or -1.
    int getRealPos(int index);

    // Whether the pattern compiled (for callers and tests).
    bool compiled() const { return program != nullptr; }

    static char buffer[BUFFER_SIZE];

private:
    regexp* program;
    int lastResult;
    const char* subject;

    bool has(int index) const;
};
