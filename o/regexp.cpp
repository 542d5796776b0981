/*
 * Compiles a pattern into a small instruction program and runs it against strings by backtracking.
 * regcomp drives the Compiler: a recursive parser builds a tree, gen turns the tree into
 * instructions, findMust and hints derive search shortcuts, and the result is packed into one
 * block. regexec rejects subjects that lack the required literal, then lets Machine::run try start
 * positions in turn and stores the match in the compiled program itself. RegEx adds the last
 * subject and result; its queries read pointers into that subject, so test must come first and the
 * subject must still exist.
 */
#include "o/regexp.h"

#include <string.h>
#include <new>
#include <string>
#include <vector>
#include "o/staticString.h"
#include "o/zassert.h"

// ---------------------------------------------------------------------------
// Error hook

static const char* lastError = nullptr;

void regerror(const char* message)
{
    // The pointer is stored, not the text, so a message must outlive the call; the callers here
    // pass string literals. It is set before the assertion so that it is recorded whatever zassert
    // does.
    lastError = message;
    zassert("0", "o/regexp", 110);
}

const char* regLastError()
{
    return lastError;
}

// ---------------------------------------------------------------------------
// Program representation
//
// The program is a list of instructions for a backtracking machine:
//   CHAR c        one character
//   STR  x,y      y characters of the literal pool from offset x
//   ANY           any character
//   SET  x        a character of bitmap x
//   BOL EOL       subject start, subject end
//   WORDA WORDZ   start of a word, end of a word
//   SAVE c        remember the position in slot c (2n start, 2n+1 end of n)
//   SPLIT x,y     go on at x; on failure come back and go on at y
//   JMP x         go on at x
//   REP c         the next instruction (CHAR, ANY or SET) as often as it
//                 matches, at least c times, then giving back one at a time
//   END           the match is complete
// Code, bitmaps and literals follow the regexp header in one block.

enum {
    OP_END = 1, OP_CHAR, OP_STR, OP_ANY, OP_SET, OP_BOL, OP_EOL, OP_WORDA, OP_WORDZ,
    OP_SAVE, OP_SPLIT, OP_JMP, OP_REP
};

// The narrow form of GenInsn that the matcher reads. Jump targets, set indexes and pool offsets
// must fit 16 bits, which the RX_MAX_SIZE check in regcomp ensures before anything is narrowed.
struct RxInsn {
    unsigned char op;
    unsigned char c;
    unsigned short x;
    unsigned short y;
};

// Written by regcomp as its block is filled and compared by regexec before the program is used.
static const int RX_MAGIC = 0x52784531;
static const int RX_MAX_SIZE = 32767;  // a program of this many bytes is too big
static const int SET_BYTES = 32;

// ASCII letters, digits and underscore, independent of the locale; bytes from 128 up count as word
// separators for \< and \>.
static bool isWordChar(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// ---------------------------------------------------------------------------
// Compiler: pattern -> tree -> program

namespace {

enum {
    N_EMPTY, N_CHAR, N_ANY, N_SET, N_BOL, N_EOL, N_WORDA, N_WORDZ,
    N_GROUP, N_ALT, N_SEQ, N_STAR, N_PLUS, N_QUEST
};

enum { F_WIDTH = 1 };  // never matches the empty string

// Links are indexes into Compiler::nodes, not pointers, because the vector moves its elements when
// it grows. Children form a singly linked list from child through next; last has a meaning once
// child is set.
struct Node {
    int kind;
    int value;     // character, set index or group number
    int child;     // first child (-1 none)
    int last;      // last child, for appending
    int next;      // next sibling (-1 none)
};

// Fields are full ints so that an oversized program can be generated and measured first, then
// refused, without a target having wrapped.
struct GenInsn {
    int op, c, x, y;
};

// State of one compilation. The parse methods advance p and return a node index, or -1 after fail;
// through flags they report whether the parsed part has width, meaning it cannot match the empty
// string.
struct Compiler {
    const unsigned char* p;
    const char* error = nullptr;
    // Number for the next group; 0 is taken by the whole match.
    int groups = 1;
    std::vector<Node> nodes;
    std::vector<unsigned char> sets;
    std::vector<GenInsn> code;
    std::string lits;

    // Returns -1 so that a parser can report and leave in one statement. The first message is
    // kept, because later ones would be consequences of it.
    int fail(const char* message)
    {
        if (!error) error = message;
        return -1;
    }

    int node(int kind, int value = 0)
    {
        nodes.push_back(Node{kind, value, -1, -1, -1});
        return (int)nodes.size() - 1;
    }

    void append(int parent, int kid)
    {
        if (nodes[parent].child < 0) nodes[parent].child = kid;
        else nodes[nodes[parent].last].next = kid;
        nodes[parent].last = kid;
    }

    // alternatives: sequence ('|' sequence)*
    int parseAlt(int* flags)
    {
        int f = 0;
        int first = parseSeq(&f);
        if (first < 0) return -1;
        int width = f & F_WIDTH;
        // A lone alternative is returned as its bare sequence, without an N_ALT node. findMust and
        // hints rely on this: they work on a root of kind N_SEQ and give up on others.
        if (*p != '|') {
            *flags = width;
            return first;
        }
        int alt = node(N_ALT);
        append(alt, first);
        while (*p == '|') {
            p++;
            int b = parseSeq(&f);
            if (b < 0) return -1;
            append(alt, b);
            // One alternative that can be empty makes the whole choice possibly empty: in "(a|)*"
            // the second branch has no width, so the star is refused.
            if (!(f & F_WIDTH)) width = 0;
        }
        *flags = width;
        return alt;
    }

    // sequence: piece*, ends at the end, '|' or ')'
    int parseSeq(int* flags)
    {
        int seq = node(N_SEQ);
        int width = 0;
        // A ')' is left unread for the caller: parseAtom consumes it to close a group, and regcomp
        // reports it as unmatched when no group is open.
        while (*p && *p != '|' && *p != ')') {
            int f = 0;
            int piece = parsePiece(&f);
            if (piece < 0) return -1;
            append(seq, piece);
            // One piece with width is enough for the sequence: "a?b" has width because of the b.
            width |= f & F_WIDTH;
        }
        *flags = width;
        return seq;
    }

    static bool isMult(unsigned char c) { return c == '*' || c == '+' || c == '?'; }

    int parsePiece(int* flags)
    {
        int f = 0;
        int atom = parseAtom(&f);
        if (atom < 0) return -1;
        unsigned char op = *p;
        if (!isMult(op)) {
            *flags = f;
            return atom;
        }
        // Repeating an operand that matched nothing would loop without advancing, so "(a?)*" and
        // "^*" are refused here. gen depends on this check for its loops to end. A '?' runs its
        // operand at most once and needs no such rule.
        if (!(f & F_WIDTH) && op != '?') return fail("*+ operand could be empty");
        p++;
        int rep = node(op == '*' ? N_STAR : op == '+' ? N_PLUS : N_QUEST);
        append(rep, atom);
        *flags = op == '+' ? F_WIDTH : 0;
        // "a**" or "a+?" ends here; there are no lazy or possessive forms. "(a*)?" is accepted,
        // since the group separates the operators.
        if (isMult(*p)) return fail("nested *?+");
        return rep;
    }

    int parseAtom(int* flags)
    {
        unsigned char c = *p;
        *flags = 0;
        switch (c) {
        case '^': p++; return node(N_BOL);
        case '$': p++; return node(N_EOL);
        case '.': p++; *flags = F_WIDTH; return node(N_ANY);
        case '[': p++; *flags = F_WIDTH; return parseSet();
        case '(': {
            p++;
            if (groups >= NSUBEXP) return fail("too many ()");
            // The number is taken before the body is parsed, which gives the order of the opening
            // parentheses: in "((a)b)" the outer group is 1 and the inner one 2.
            int g = node(N_GROUP, groups++);
            int f = 0;
            int body = parseAlt(&f);
            if (body < 0) return -1;
            if (*p != ')') return fail("unmatched ()");
            p++;
            append(g, body);
            *flags = f & F_WIDTH;
            return g;
        }
        case '\0': case '|': case ')':
            return fail("internal urp");  // the sequence parser stops before these
        case '?': case '+': case '*':
            return fail("?+* follows nothing");
        case '\\':
            p++;
            // Checked before the character is consumed, so that p does not move past the
            // terminator.
            if (*p == '\0') return fail("trailing \\");
            c = *p++;
            if (c == '<') return node(N_WORDA);
            if (c == '>') return node(N_WORDZ);
            *flags = F_WIDTH;
            return node(N_CHAR, c);
        default:
            p++;
            *flags = F_WIDTH;
            return node(N_CHAR, c);
        }
    }

    // After '['.
    int parseSet()
    {
        // One bit for each byte value: character c is bit c & 7 of byte c >> 3, so 'A' (65) is bit
        // 1 of byte 8. Machine::single reads the same layout.
        unsigned char bits[SET_BYTES];
        memset(bits, 0, sizeof bits);
        bool negate = false;
        if (*p == '^') {
            negate = true;
            p++;
        }
        // In first place, after an optional '^', these two are members. "[]" therefore still lacks
        // its closing bracket and is reported as unmatched.
        if (*p == ']' || *p == '-') {
            bits[*p >> 3] |= 1 << (*p & 7);
            p++;
        }
        while (*p && *p != ']') {
            if (*p == '-') {
                p++;
                if (*p == ']' || *p == '\0') {
                    bits['-' >> 3] |= 1 << ('-' & 7);
                } else {
                    // p already stands behind the '-', so p[-1] is the '-' and p[-2] the lower
                    // bound, which was set as a member before. For "[a-c]" lo is 97 and hi 99, and
                    // the loop sets 97 to 99. A backslash has no special meaning inside a set.
                    int lo = p[-2];  // the pattern character before the '-'
                    int hi = *p;
                    if (lo > hi) return fail("invalid [] range");
                    for (int ch = lo; ch <= hi; ch++) bits[ch >> 3] |= 1 << (ch & 7);
                    p++;
                }
            } else {
                bits[*p >> 3] |= 1 << (*p & 7);
                p++;
            }
        }
        if (*p != ']') return fail("unmatched []");
        p++;
        // Inverting has to wait until the last member is in; it also turns on bit 0, which the
        // next step clears.
        if (negate)
            for (int i = 0; i < SET_BYTES; i++) bits[i] = (unsigned char)~bits[i];
        bits[0] &= (unsigned char)~1;  // the terminator is never a member
        // Taken before the insertion, so it is the number of bitmaps already stored; the matcher
        // multiplies it by SET_BYTES again.
        int index = (int)(sets.size() / SET_BYTES);
        sets.insert(sets.end(), bits, bits + SET_BYTES);
        return node(N_SET, index);
    }

    // ---- code generation

    int emit(int op, int c = 0, int x = 0, int y = 0)
    {
        // The returned index lets a caller fill in a jump target later. Indexes stay valid while
        // code grows, which references into it would not.
        code.push_back(GenInsn{op, c, x, y});
        return (int)code.size() - 1;
    }

    int here() const { return (int)code.size(); }

    // Kinds that compile to exactly one instruction and consume one character, as OP_REP requires
    // of the instruction after it.
    bool isSimple(int n) const
    {
        int k = nodes[n].kind;
        return k == N_CHAR || k == N_ANY || k == N_SET;
    }

    void gen(int n)
    {
        // The reference stays valid through the recursion because code generation adds no nodes;
        // calling node() from here could leave it dangling.
        const Node& nd = nodes[n];
        switch (nd.kind) {
        case N_EMPTY: break;
        case N_CHAR: emit(OP_CHAR, nd.value); break;
        case N_ANY: emit(OP_ANY); break;
        case N_SET: emit(OP_SET, 0, nd.value); break;
        case N_BOL: emit(OP_BOL); break;
        case N_EOL: emit(OP_EOL); break;
        case N_WORDA: emit(OP_WORDA); break;
        case N_WORDZ: emit(OP_WORDZ); break;
        case N_GROUP:
            // Group 3, for example, saves its start in slot 6 and its end in slot 7; slots 0 and 1
            // are set by the machine itself.
            emit(OP_SAVE, 2 * nd.value);
            gen(nd.child);
            emit(OP_SAVE, 2 * nd.value + 1);
            break;
        case N_SEQ: {
            int k = nd.child;
            while (k >= 0) {
                // Runs of plain characters become one literal.
                if (nodes[k].kind == N_CHAR && nodes[k].next >= 0 && nodes[nodes[k].next].kind == N_CHAR) {
                    // A repeated character is a child of its repetition node and so ends the run:
                    // "abc*" gives STR "ab", then REP and CHAR c.
                    int off = (int)lits.size();
                    while (k >= 0 && nodes[k].kind == N_CHAR) {
                        lits += (char)nodes[k].value;
                        k = nodes[k].next;
                    }
                    emit(OP_STR, 0, off, (int)lits.size() - off);
                    // k already stands on the node after the run, so the normal step to the next
                    // sibling must be skipped.
                    continue;
                }
                gen(k);
                k = nodes[k].next;
            }
            break;
        }
        // Branches are tried from left to right and the first that leads to a match wins, even if
        // a later one is longer. "a|b|c" becomes 0 SPLIT 1,3; 1 CHAR a; 2 JMP 7; 3 SPLIT 4,6; 4
        // CHAR b; 5 JMP 7; 6 CHAR c. The last branch needs neither SPLIT nor JMP.
        case N_ALT: {
            std::vector<int> jumps;
            for (int b = nd.child; b >= 0; b = nodes[b].next) {
                if (nodes[b].next >= 0) {
                    int split = emit(OP_SPLIT);
                    code[split].x = here();
                    gen(b);
                    jumps.push_back(emit(OP_JMP));
                    code[split].y = here();
                } else {
                    gen(b);
                }
            }
            for (int j : jumps) code[j].x = here();
            break;
        }
        case N_STAR:
            // With a one-character operand, a whole run costs a single backtrack entry. The
            // general loop pushes one for each round: "(ab)*" becomes 0 SPLIT 1,5; 1 SAVE 2; 2 STR
            // ab; 3 SAVE 3; 4 JMP 0.
            if (isSimple(nd.child)) {
                emit(OP_REP, 0);
                gen(nd.child);
            } else {
                int split = emit(OP_SPLIT);
                code[split].x = here();
                gen(nd.child);
                emit(OP_JMP, 0, split);
                code[split].y = here();
            }
            break;
        case N_PLUS:
            if (isSimple(nd.child)) {
                emit(OP_REP, 1);
                gen(nd.child);
            } else {
                int start = here();
                gen(nd.child);
                // The body comes first, which gives the required one pass. here() is evaluated
                // before the SPLIT is added, so here() + 1 is the instruction after it. Preferring
                // start makes the loop greedy.
                emit(OP_SPLIT, 0, start, here() + 1);
            }
            break;
        case N_QUEST: {
            int split = emit(OP_SPLIT);
            code[split].x = here();
            gen(nd.child);
            code[split].y = here();
            break;
        }
        }
    }

    // The longest run of plain characters at the top level of a pattern
    // without top-level alternatives: every match contains it. Its place in
    // the literal pool (a single character is added to the pool) goes to
    // mustAt/mustLen.
    int mustAt = -1, mustLen = 0;

    // Must run after gen, which fills the literal pool. For "ab*cde" the runs are "a" and "cde",
    // and "cde" is chosen. Groups and repetitions are passed over, as their text may be optional
    // or vary.
    void findMust(int root)
    {
        if (nodes[root].kind != N_SEQ) return;
        int best = -1;
        for (int k = nodes[root].child; k >= 0;) {
            if (nodes[k].kind != N_CHAR) {
                k = nodes[k].next;
                continue;
            }
            int start = k, len = 0;
            for (; k >= 0 && nodes[k].kind == N_CHAR; k = nodes[k].next) len++;
            // Strictly longer, so the first of several equally long runs is kept.
            if (len > mustLen) {
                mustLen = len;
                best = start;
            }
        }
        if (best < 0) return;
        std::string run;
        for (int k = best; k >= 0 && nodes[k].kind == N_CHAR; k = nodes[k].next) run += (char)nodes[k].value;
        size_t at = lits.find(run);
        if (at == std::string::npos) {
            at = lits.size();
            lits += run;
        }
        mustAt = (int)at;
    }

    // Where a match may start.
    void hints(int root, regexp* r) const
    {
        // Zero in both means no hint: regexec then tries the start positions one after another.
        // Patterns with top-level alternatives stay that way, since their branches may begin
        // differently.
        r->regstart = 0;
        r->reganch = 0;
        if (nodes[root].kind != N_SEQ || nodes[root].child < 0) return;
        const Node& f = nodes[nodes[root].child];
        if (f.kind == N_BOL) r->reganch = 1;
        // A leading .* or .+ that fails from the first position fails from
        // every later one too.
        if ((f.kind == N_STAR || f.kind == N_PLUS) && nodes[f.child].kind == N_ANY) r->reganch = 1;
        if (f.kind == N_CHAR) r->regstart = (char)f.value;
        // "a+" needs at least one a, so a match starts with it; "a*" may match nothing and gives
        // no such hint.
        if (f.kind == N_PLUS && nodes[f.child].kind == N_CHAR) r->regstart = (char)nodes[f.child].value;
    }
};

}  // namespace

regexp* regcomp(const char* pattern)
{
    if (!pattern) {
        regerror("NULL argument");
        return nullptr;
    }
    try {
        Compiler cc;
        cc.p = (const unsigned char*)pattern;
        int flags = 0;
        int root = cc.parseAlt(&flags);
        if (!cc.error && *cc.p != '\0') cc.fail(*cc.p == ')' ? "unmatched ()" : "junk on end");
        if (cc.error || root < 0) {
            regerror(cc.error ? cc.error : "internal urp");
            return nullptr;
        }
        cc.gen(root);
        cc.emit(OP_END);
        // May append to the literal pool, so it has to come before the size is computed and the
        // pool copied.
        cc.findMust(root);

        // Counts instructions, bitmaps, literals and the final zero, but not the regexp header.
        // Staying below the limit also keeps the indexes and offsets within 16 bits.
        long long size = (long long)cc.code.size() * (long long)sizeof(RxInsn) + (long long)cc.sets.size() +
                         (long long)cc.lits.size() + 1;
        if (size >= RX_MAX_SIZE) {
            regerror("regexp too big");
            return nullptr;
        }
        size_t total = sizeof(regexp) + (size_t)size + 8;
        unsigned char* block = (unsigned char*)kMalloc(total);
        if (!block) {
            regerror("out of space");
            return nullptr;
        }
        memset(block, 0, total);
        regexp* r = (regexp*)block;
        // Instructions come directly after the header, where they are suitably aligned; bitmaps
        // and literals are plain bytes and can follow at whatever offset results.
        RxInsn* code = (RxInsn*)(block + sizeof(regexp));
        unsigned char* sets = (unsigned char*)(code + cc.code.size());
        char* lits = (char*)(sets + cc.sets.size());
        for (size_t i = 0; i < cc.code.size(); i++) {
            const GenInsn& g = cc.code[i];
            code[i].op = (unsigned char)g.op;
            code[i].c = (unsigned char)g.c;
            code[i].x = (unsigned short)g.x;
            code[i].y = (unsigned short)g.y;
        }
        if (!cc.sets.empty()) memcpy(sets, cc.sets.data(), cc.sets.size());
        if (!cc.lits.empty()) memcpy(lits, cc.lits.data(), cc.lits.size());
        lits[cc.lits.size()] = 0;
        r->magic = RX_MAGIC;
        r->ninsn = (int)cc.code.size();
        r->code = code;
        r->sets = sets;
        r->lits = lits;
        r->progSize = (int)size;
        cc.hints(root, r);
        // Points into the pool, where other literals may follow without a terminator between them;
        // regmlen is what bounds it.
        r->regmust = cc.mustAt >= 0 ? lits + cc.mustAt : nullptr;
        r->regmlen = cc.mustLen;
        return r;
    } catch (const std::bad_alloc&) {
        // The compiler's vectors and strings throw this when they grow. Their growth is finished
        // before the block is allocated, so no block is lost on this path.
        regerror("out of space");
        return nullptr;
    }
}

void regfree(regexp* prog)
{
    // Instructions, bitmaps and literals lie in the same block and go with it. Pointers into a
    // tested subject are not owned.
    if (prog) kFree(prog);
}

// ---------------------------------------------------------------------------
// Matcher

namespace {

// BT_REP has to stay last, because the minimum is added to it: 3 stands for a star and 4 for a
// plus.
enum { BT_BRANCH = 1, BT_SAVE, BT_REP };

struct Backtrack {
    int kind;  // BT_BRANCH, BT_SAVE, or BT_REP + the repetition's minimum
    int pc;    // BRANCH/REP: where to go on; SAVE: the slot
    int pos;   // BRANCH: position; SAVE: the slot's old value; REP: first position
    int n;     // REP: repetitions taken now
};

// The backtrack stack: a small array on the C stack, then heap blocks.
static const int BT_LOCAL = 128;
// Doubling from 128 entries reaches this value exactly after 15 steps; the push that would need
// more reports an error.
static const int BT_LIMIT = 1 << 22;  // entries (64 MB); beyond this the match gives up
// Machine steps that one regexec may take: far beyond what a linear or
// quadratic search of the program's subjects needs.
static const long long RX_STEP_BUDGET = 4000000;
static const long long RX_STEPS_PER_CHAR = 64;

// State of one regexec call, reused for its successive start positions. It must not be copied:
// stack may point into the object itself, or at a heap block that the destructor frees.
struct Machine {
    const regexp* r;
    const unsigned char* s;
    int len;
    int slots[2 * NSUBEXP];
    Backtrack local[BT_LOCAL];
    Backtrack* stack = local;
    int cap = BT_LOCAL;
    int top = 0;
    const char* error = nullptr;
    // Steps left for this subject: a pattern that backtracks exponentially
    // (such as "(a+)+b" on a long run of a's) gives up with a report instead
    // of running for hours.
    long long steps = 0;

    ~Machine()
    {
        if (stack != local) kFree(stack);
    }

    // On false, error is set and run must return -1 at once. stack and cap change only after the
    // larger block has been obtained.
    bool push(int kind, int pc, int pos, int n = 0)
    {
        if (top == cap) {
            if (cap >= BT_LIMIT) {
                error = "out of space";
                return false;
            }
            int ncap = cap * 2;
            Backtrack* ns;
            if (stack == local) {
                ns = (Backtrack*)kMalloc(sizeof(Backtrack) * ncap);
                if (ns) memcpy(ns, local, sizeof local);
            } else {
                ns = (Backtrack*)kRealloc(stack, sizeof(Backtrack) * ncap);
            }
            if (!ns) {
                error = "out of space";
                return false;
            }
            stack = ns;
            cap = ncap;
        }
        stack[top++] = Backtrack{kind, pc, pos, n};
        return true;
    }

    // Reads no position itself, so callers check against len first. An instruction that does not
    // test one character yields false.
    bool single(const RxInsn& in, unsigned char ch) const
    {
        switch (in.op) {
        case OP_CHAR: return ch == in.c;
        case OP_ANY: return true;
        case OP_SET: return (r->sets[in.x * SET_BYTES + (ch >> 3)] >> (ch & 7)) & 1;
        }
        return false;
    }

    // 1 match, 0 none, -1 error (in `error`).
    int run(int start)
    {
        const RxInsn* code = r->code;
        const int n = r->ninsn;
        // -1 marks a slot not reached; regexec turns it into a null sub-match.
        for (int i = 0; i < 2 * NSUBEXP; i++) slots[i] = -1;
        slots[0] = start;
        // Drops entries left by the previous start position, while a stack that has grown onto the
        // heap is kept for reuse.
        top = 0;
        int pc = 0;
        int pos = start;
        for (;;) {
            // The budget is not reset between start positions, so it bounds the whole search and
            // not a single attempt.
            if (--steps < 0) {
                error = "too much backtracking";
                return -1;
            }
            if (pc < 0 || pc >= n) {
                error = "corrupted pointers";
                return -1;
            }
            const RxInsn& in = code[pc];
            bool ok = true;
            switch (in.op) {
            case OP_END:
                slots[1] = pos;
                return 1;
            case OP_CHAR:
                ok = pos < len && s[pos] == in.c;
                if (ok) { pos++; pc++; }
                break;
            case OP_STR:
                // The length test comes first, so memcmp does not read past the end of the
                // subject.
                ok = len - pos >= in.y && memcmp(s + pos, r->lits + in.x, in.y) == 0;
                if (ok) { pos += in.y; pc++; }
                break;
            case OP_ANY:
                ok = pos < len;
                if (ok) { pos++; pc++; }
                break;
            case OP_SET:
                ok = pos < len && single(in, s[pos]);
                if (ok) { pos++; pc++; }
                break;
            case OP_BOL:
                ok = pos == 0;
                // Advancing even on failure does no harm here, because backing up replaces pc.
                pc++;
                break;
            case OP_EOL:
                ok = pos == len;
                pc++;
                break;
            case OP_WORDA:
                ok = pos < len && isWordChar(s[pos]) && (pos == 0 || !isWordChar(s[pos - 1]));
                pc++;
                break;
            case OP_WORDZ:
                ok = pos > 0 && isWordChar(s[pos - 1]) && (pos == len || !isWordChar(s[pos]));
                pc++;
                break;
            case OP_SAVE:
                if (in.c >= 2 * NSUBEXP) {
                    error = "corrupted program";
                    return -1;
                }
                // The old value is pushed before the slot changes, so that backing up past this
                // point restores the group as it was.
                if (!push(BT_SAVE, in.c, slots[in.c])) return -1;
                slots[in.c] = pos;
                pc++;
                break;
            case OP_SPLIT:
                if (!push(BT_BRANCH, in.y, pos)) return -1;
                pc = in.x;
                break;
            case OP_JMP:
                pc = in.x;
                break;
            case OP_REP: {
                if (pc + 1 >= n) {
                    error = "corrupted pointers";
                    return -1;
                }
                const RxInsn& what = code[pc + 1];
                int count = 0;
                while (pos + count < len && single(what, s[pos + count])) count++;
                ok = count >= in.c;
                if (ok) {
                    // An entry is needed only if something can be given back. The operand follows
                    // at pc + 1, so the match goes on at pc + 2.
                    if (count > in.c && !push(BT_REP + in.c, pc + 2, pos, count)) return -1;
                    pos += count;
                    pc += 2;
                }
                break;
            }
            default:
                error = "memory corruption";
                return -1;
            }
            if (ok) continue;
            // Back up to the latest choice.
            for (;;) {
                // No choice is left, so there is no match from this start position; regexec
                // decides whether to try another.
                if (top == 0) return 0;
                Backtrack& b = stack[top - 1];
                if (b.kind == BT_SAVE) {
                    // Undoing a slot is not a choice, so the loop goes on to the entry below.
                    slots[b.pc] = b.pos;
                    top--;
                } else if (b.kind == BT_BRANCH) {
                    pc = b.pc;
                    pos = b.pos;
                    top--;
                    break;
                } else if (b.kind == BT_REP || b.kind == BT_REP + 1) {
                    // Gives back one character. With "a*ab" on "aaab" the run takes 3, and "ab"
                    // fails at position 3; n becomes 2 and "ab" matches at position 2. The entry
                    // stays until n reaches the minimum.
                    b.n--;
                    pc = b.pc;
                    pos = b.pos + b.n;
                    if (b.n <= b.kind - BT_REP) top--;
                    break;
                } else {
                    error = "internal foulup";
                    return -1;
                }
            }
        }
    }
};

}  // namespace

// Whether the n characters at lit occur in the first len characters of s.
static bool contains(const char* s, int len, const char* lit, int n)
{
    if (n <= 0) return true;
    const char* end = s + len;
    const char* at = s;
    while (end - at >= n) {
        // Searches only places where the whole literal still fits: with 10 characters and a
        // literal of 3, the first call looks at 8 bytes, offsets 0 to 7.
        at = (const char*)memchr(at, lit[0], (size_t)(end - at - n + 1));
        if (!at) return false;
        if (memcmp(at, lit, (size_t)n) == 0) return true;
        at++;
    }
    return false;
}

int regexec(regexp* prog, const char* string)
{
    if (!prog || !string) {
        regerror("NULL parameter");
        return 0;
    }
    if (prog->magic != RX_MAGIC) {
        regerror("corrupted program");
        return 0;
    }
    size_t slen = strlen(string);
    // Positions are ints; a subject beyond that is matched on its first 2 GB.
    int len = slen > 0x7FFFFFF0u ? 0x7FFFFFF0 : (int)slen;
    // Like the error returns above, this one leaves startp and endp as an earlier call set them,
    // so they may be read only after a result of 1.
    if (prog->regmust && !contains(string, len, prog->regmust, prog->regmlen)) return 0;

    Machine* m = new (std::nothrow) Machine;
    if (!m) {
        regerror("out of space");
        return 0;
    }
    m->r = prog;
    m->s = (const unsigned char*)string;
    m->len = len;
    // A subject of 1000 characters gets 4,000,000 + 64,000 steps for its start positions together.
    m->steps = RX_STEP_BUDGET + RX_STEPS_PER_CHAR * (long long)len;
    int result = 0;
    // The position behind the last character is included, so that "$" or an empty pattern can
    // match there.
    for (int start = 0; start <= len; start++) {
        if (prog->regstart) {
            const void* at = memchr(string + start, prog->regstart, len - start);
            if (!at) break;
            // Skips to the next possible first character: with regstart 'b' and subject "aab",
            // start goes from 0 to 2 at once.
            start = (int)((const char*)at - string);
        }
        int rc = m->run(start);
        if (rc < 0) {
            regerror(m->error ? m->error : "internal foulup");
            result = 0;
            break;
        }
        if (rc == 1) {
            result = 1;
            break;
        }
        if (prog->reganch) break;
    }
    for (int i = 0; i < NSUBEXP; i++) {
        // A group in a branch not taken has unset slots: "(a)|b" on "b" leaves sub-match 1 null.
        // Without a match the pointers are cleared.
        if (result && m->slots[2 * i] >= 0 && m->slots[2 * i + 1] >= 0) {
            prog->startp[i] = string + m->slots[2 * i];
            prog->endp[i] = string + m->slots[2 * i + 1];
        } else {
            prog->startp[i] = nullptr;
            prog->endp[i] = nullptr;
        }
    }
    delete m;
    return result;
}

// ---------------------------------------------------------------------------
// RegEx

char RegEx::buffer[RegEx::BUFFER_SIZE];

// A pattern that fails to compile leaves program null; test then returns 0 and the queries find
// nothing.
RegEx::RegEx(const char* pattern) : program(regcomp(pattern)), lastResult(0), subject(nullptr)
{
}

RegEx::~RegEx()
{
    regfree(program);
}

int RegEx::test(const char* s)
{
    subject = s;
    // Cleared first, so that no earlier success remains visible when there is no program.
    lastResult = 0;
    if (program) lastResult = regexec(program, s);
    return lastResult;
}

// Guards the queries: it refuses an index outside 0 to 9 and also covers pointers left from an
// earlier match, because lastResult is checked before them.
bool RegEx::has(int index) const
{
    return program && lastResult && index >= 0 && index < NSUBEXP && program->startp[index] &&
           program->endp[index];
}

char* RegEx::get(int index, char* out, int maximum, int offset)
{
    if (!out) {
        // This buffer is shared by the RegEx objects, so the text lasts until the next call
        // without a buffer.
        out = buffer;
        if (maximum > BUFFER_SIZE - 1) maximum = BUFFER_SIZE - 1;
    }
    // Written before the checks, so out needs room for one character even when null is returned.
    out[0] = 0;
    if (!has(index)) return nullptr;
    int length = (int)(program->endp[index] - program->startp[index]);
    // An offset equal to the length is allowed and gives an empty string, not null.
    if (offset < 0 || offset > length) return nullptr;
    // For a length of 5 and offset 2, 3 characters remain; a maximum of 10 copies 3, a maximum of
    // 2 copies 2, and a negative one copies none.
    int n = length - offset;
    if (maximum < n) n = maximum;
    if (n < 0) n = 0;
    memcpy(out, program->startp[index] + offset, (size_t)n);
    out[n] = 0;
    return out;
}

int RegEx::getPos(int index)
{
    if (!has(index)) return -1;
    // For "b(c)" on "abcd", sub-match 1 lies 1 character into the match, while getRealPos gives 2.
    return (int)(program->startp[index] - program->startp[0]);
}

int RegEx::getRealPos(int index)
{
    if (!has(index) || !subject) return -1;
    return (int)(program->startp[index] - subject);
}
