// Build-time generator of the packet catalogue: reads the description table
// (o/_p_packets.desc) and writes the packet classes (a header) and their
// operations, initGeneratedZackets and the zacketLengths table (a source
// fragment included by o/_p_packets.cpp).
//   packetgen DESCRIPTION HEADER SOURCE
// Runs on the build machine; uses the standard library only.
#include <cstdio>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Type {
    const char* name;      // name in the table
    const char* cxx;       // C++ type in the class
    int size;
};

// Fields of the fixed part.
const Type fieldTypes[] = {
    {"i8", "signed char", 1}, {"u8", "unsigned char", 1}, {"i16", "short", 2},
    {"u16", "unsigned short", 2}, {"i32", "int", 4},
};
// Member objects (the multi-byte value types are stored byte-packed).
const Type memberTypes[] = {
    {"Terr", "Terr", 6}, {"BoardCoord", "BoardCoord", 8}, {"FullTime", "Packed<FullTime>", 8},
    {"Timer", "Packed<Timer>", 8}, {"SyncRand", "Packed<SyncRand>", 4},
};
// Elements of variable parts.
const Type elementTypes[] = {
    {"char", "char", 1}, {"u8", "unsigned char", 1}, {"u16", "Packed<unsigned short>", 2},
    {"i32", "Packed<int>", 4}, {"ZAChals", "ZAChals", 3}, {"ZAFriendsInChal", "ZAFriendsInChal", 5},
    {"ZAClients", "ZAClients", 71},
};

struct Field {
    std::string name;
    const Type* type;
    int offset;
    bool member;
};

struct Part {
    std::string name;
    const Type* element;
    std::string count;
};

struct Packet {
    int type = 0;
    std::string cls;       // empty: registered without a class
    int length = 0;        // 0: variable
    int fixedSize = 0;     // bytes before the first variable part
    std::vector<Field> fields;
    std::vector<Part> parts;
    int line = 0;
};

std::string descPath;

[[noreturn]] void fail(int line, const std::string& why)
{
    std::fprintf(stderr, "%s:%d: %s\n", descPath.c_str(), line, why.c_str());
    std::exit(1);
}

template <size_t N>
const Type* findType(const Type (&table)[N], const std::string& name)
{
    for (const Type& t : table)
        if (name == t.name) return &t;
    return nullptr;
}

std::vector<std::string> split(const std::string& s, char sep)
{
    std::vector<std::string> out;
    std::string cur;
    std::istringstream in(s);
    while (std::getline(in, cur, sep)) out.push_back(cur);
    return out;
}

int number(const std::string& s, int line)
{
    if (s.empty() || s.find_first_not_of("0123456789") != std::string::npos)
        fail(line, "not a number: " + s);
    return std::atoi(s.c_str());
}

bool identifier(const std::string& s)
{
    if (s.empty() || !(isalpha((unsigned char)s[0]) || s[0] == '_')) return false;
    for (char c : s)
        if (!(isalnum((unsigned char)c) || c == '_')) return false;
    return true;
}

const Field* fieldNamed(const Packet& p, const std::string& name)
{
    for (const Field& f : p.fields)
        if (!f.member && f.name == name) return &f;
    return nullptr;
}

Packet parseLine(const std::string& text, int line)
{
    std::istringstream in(text);
    std::vector<std::string> tok;
    std::string t;
    while (in >> t) tok.push_back(t);
    Packet p;
    p.line = line;
    p.type = number(tok[0], line);
    if (p.type < 10 || p.type > 126) fail(line, "application types run from 10 to 126");
    if (tok.size() < 2) fail(line, "missing class");
    if (tok[1] == "-") {
        if (tok.size() != 2) fail(line, "a type without class takes nothing else");
        return p;
    }
    p.cls = tok[1];
    if (!identifier(p.cls)) fail(line, "bad class name " + p.cls);
    if (tok.size() < 4) fail(line, "missing length or fields");
    bool variable = tok[2] == "*";
    if (variable) {
        if (tok.size() != 6) fail(line, "a variable packet takes START and PARTS");
        p.fixedSize = number(tok[4], line);
    } else {
        if (tok.size() != 4) fail(line, "a fixed packet takes LENGTH and FIELDS only");
        p.length = number(tok[2], line);
        if (p.length < 4 || p.length > 65535) fail(line, "length out of range");
        p.fixedSize = p.length;
    }
    if (p.fixedSize < 4) fail(line, "the fixed part holds at least the header");
    if (tok[3] != "-") {
        for (const std::string& item : split(tok[3], ',')) {
            size_t at = item.find('@');
            if (at == std::string::npos) fail(line, "field without offset: " + item);
            Field f;
            f.offset = number(item.substr(at + 1), line);
            std::string head = item.substr(0, at);
            size_t colon = head.find(':');
            if (colon == std::string::npos) {
                f.member = true;
                f.type = findType(memberTypes, head);
                if (!f.type) fail(line, "unknown member type " + head);
                f.name = head;
                f.name[0] = (char)tolower((unsigned char)f.name[0]);
            } else {
                f.member = false;
                f.name = head.substr(0, colon);
                f.type = findType(fieldTypes, head.substr(colon + 1));
                if (!f.type) fail(line, "unknown field type " + head.substr(colon + 1));
            }
            if (!identifier(f.name)) fail(line, "bad field name " + f.name);
            p.fields.push_back(f);
        }
    }
    if (variable) {
        for (const std::string& item : split(tok[5], ',')) {
            size_t colon = item.find(':'), star = item.find('*');
            if (colon == std::string::npos || star == std::string::npos || star < colon)
                fail(line, "part must be name:element*count: " + item);
            Part part;
            part.name = item.substr(0, colon);
            part.element = findType(elementTypes, item.substr(colon + 1, star - colon - 1));
            part.count = item.substr(star + 1);
            if (!identifier(part.name)) fail(line, "bad part name " + part.name);
            if (!part.element) fail(line, "unknown element type in " + item);
            if (!fieldNamed(p, part.count)) fail(line, "count " + part.count + " is not a field");
            p.parts.push_back(part);
        }
        if (p.parts.empty()) fail(line, "a variable packet has parts");
    }
    // Fields in offset order, inside the fixed part, not overlapping.
    std::vector<Field>& fs = p.fields;
    for (size_t i = 1; i < fs.size(); i++)
        for (size_t j = i; j > 0 && fs[j].offset < fs[j - 1].offset; j--) std::swap(fs[j], fs[j - 1]);
    int end = 4;
    std::set<std::string> names;
    for (const Field& f : fs) {
        if (f.offset < end) fail(line, "field " + f.name + " overlaps the header or another field");
        end = f.offset + f.type->size;
        if (!names.insert(f.name).second) fail(line, "two fields named " + f.name);
    }
    for (const Part& part : p.parts)
        if (!names.insert(part.name).second) fail(line, "part name " + part.name + " is taken");
    if (end > p.fixedSize) fail(line, "fields reach past the fixed part");
    return p;
}

// The offset of part k of p, as a C++ expression over the count fields.
std::string partStart(const Packet& p, size_t k)
{
    std::string e = std::to_string(p.fixedSize);
    for (size_t j = 0; j < k; j++)
        e += " + (ptrdiff_t)" + p.parts[j].count + " * " + std::to_string(p.parts[j].element->size);
    return e;
}

void writeHeader(std::ostream& h, const std::vector<Packet>& packets)
{
    h << "// Generated from o/_p_packets.desc by packetgen; do not edit.\n"
         "#pragma once\n\n"
         "#pragma pack(push, 1)\n";
    for (const Packet& p : packets) {
        if (p.cls.empty()) continue;
        h << "\n// type " << p.type << ", " << (p.length ? std::to_string(p.length) + " bytes" : "variable")
          << "\nclass " << p.cls << " : public BaseZacket {\npublic:\n"
          << "    static constexpr unsigned char TYPE = " << p.type << ";\n"
          << "    static constexpr unsigned char VERSION = 1;\n"
          << "    static constexpr unsigned short LENGTH = " << p.length << ";\n\n";
        int at = 4;
        for (const Field& f : p.fields) {
            if (f.offset > at)
                h << "    unsigned char opaque" << at << "[" << (f.offset - at) << "];\n";
            h << "    " << f.type->cxx << " " << f.name << ";\n";
            at = f.offset + f.type->size;
        }
        if (at < p.fixedSize) h << "    unsigned char opaque" << at << "[" << (p.fixedSize - at) << "];\n";
        h << "\n    " << p.cls << "();\n";
        if (p.length) {
            h << "    void reorder(int outgoing) { (void)outgoing; }\n";
        } else {
            h << "    void reorder(int outgoing);\n";
            h << "    // The bytes that a received packet's counts need (its fixed part\n"
                 "    // when the packet is shorter than that); -1 for a negative count.\n"
                 "    static int countedLength(const BaseZacket* packet);\n";
            for (const Part& part : p.parts)
                h << "    " << part.element->cxx << "* get" << part.name << "(int index);\n";
        }
        h << "};\n";
    }
    h << "\n#pragma pack(pop)\n\n// Every packet class, for code that handles them all alike.\n"
         "#define ZACKET_CLASSES(X)";
    for (const Packet& p : packets)
        if (!p.cls.empty()) h << " \\\n    X(" << p.cls << ")";
    h << "\n";
}

// The statement that sums a variable packet's length from its counts, read
// through `owner` ("" for the packet's own members).
void writeTotal(std::ostream& c, const Packet& p, const char* owner)
{
    c << "    long long total = " << p.fixedSize;
    for (const Part& part : p.parts)
        c << " + (long long)" << owner << part.count << " * " << part.element->size;
    c << ";\n";
}

void writeSource(std::ostream& c, const std::vector<Packet>& packets)
{
    c << "// Generated from o/_p_packets.desc by packetgen; do not edit.\n\n"
         "#pragma GCC diagnostic push\n"
         "#pragma GCC diagnostic ignored \"-Winvalid-offsetof\"\n";
    for (const Packet& p : packets) {
        if (p.cls.empty()) continue;
        c << "static_assert(sizeof(" << p.cls << ") == " << p.fixedSize << ", \"size of " << p.cls << "\");\n";
        for (const Field& f : p.fields)
            c << "static_assert(offsetof(" << p.cls << ", " << f.name << ") == " << f.offset << ", \""
              << p.cls << "::" << f.name << "\");\n";
    }
    c << "#pragma GCC diagnostic pop\n";
    for (const Packet& p : packets) {
        if (p.cls.empty()) continue;
        c << "\n" << p.cls << "::" << p.cls << "()\n{\n    setType(TYPE);\n    length = LENGTH;\n"
          << "    setVersion(VERSION);\n}\n";
        if (p.length) continue;
        c << "\nvoid " << p.cls << "::reorder(int outgoing)\n{\n    if (!outgoing) return;\n";
        std::set<std::string> checked;
        for (const Part& part : p.parts) {
            if (!checked.insert(part.count).second) continue;
            c << "    ZASSERT(" << part.count << " != (" << fieldNamed(p, part.count)->type->cxx << ")-1);\n";
        }
        writeTotal(c, p, "");
        c << "    setLength(zacketLengthInRange(total));\n}\n";
        // The counts of a received packet are only read when its fixed part,
        // which holds them, is whole.
        c << "\nint " << p.cls << "::countedLength(const BaseZacket* packet)\n{\n"
          << "    if (packet->getLength() < " << p.fixedSize << ") return " << p.fixedSize << ";\n"
          << "    const " << p.cls << "* self = (const " << p.cls << "*)packet;\n";
        std::set<std::string> signChecked;
        for (const Part& part : p.parts) {
            if (!signChecked.insert(part.count).second) continue;
            c << "    if ((long long)self->" << part.count << " < 0) return -1;\n";
        }
        writeTotal(c, p, "self->");
        c << "    return zacketLengthInRange(total);\n}\n";
        for (size_t k = 0; k < p.parts.size(); k++) {
            const Part& part = p.parts[k];
            c << "\n" << part.element->cxx << "* " << p.cls << "::get" << part.name << "(int index)\n{\n"
              << "    return (" << part.element->cxx << "*)((char*)this + " << partStart(p, k)
              << " + (ptrdiff_t)index * " << part.element->size << ");\n}\n";
        }
    }
    c << "\nvoid initGeneratedZackets()\n{\n";
    for (const Packet& p : packets) {
        if (p.cls.empty()) {
            c << "    setZacketReorder(" << p.type << ", 0);\n";
            c << "    setZacketVersion(" << p.type << ", 1, 0);\n";
        } else {
            c << "    setZacketReorder(" << p.cls << "::TYPE, static_cast<ZacketReorder>(&" << p.cls
              << "::reorder));\n";
            c << "    setZacketVersion(" << p.cls << "::TYPE, " << p.cls << "::VERSION, 0);\n";
            if (!p.length)
                c << "    setZacketCountedLength(" << p.cls << "::TYPE, &" << p.cls << "::countedLength);\n";
        }
    }
    c << "}\n\nconst unsigned short zacketLengths[lastZacketHandler + 1] = {";
    std::map<int, int> lengths;
    for (const Packet& p : packets)
        if (p.length) lengths[p.type] = p.length;
    for (int t = 0; t <= 126; t++) {
        if (t % 8 == 0) c << "\n   ";
        auto it = lengths.find(t);
        c << " " << (it == lengths.end() ? std::string("0xFFFF") : std::to_string(it->second)) << ",";
    }
    c << "\n};\n";
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: packetgen DESCRIPTION HEADER SOURCE\n");
        return 2;
    }
    descPath = argv[1];
    std::ifstream in(descPath);
    if (!in) {
        std::fprintf(stderr, "packetgen: cannot read %s\n", argv[1]);
        return 1;
    }
    std::vector<Packet> packets;
    std::set<int> types;
    std::set<std::string> classes;
    std::string text;
    int line = 0;
    while (std::getline(in, text)) {
        line++;
        size_t first = text.find_first_not_of(" \t\r");
        if (first == std::string::npos || text[first] == '#') continue;
        Packet p = parseLine(text, line);
        if (!types.insert(p.type).second) fail(line, "type listed twice");
        if (!p.cls.empty() && !classes.insert(p.cls).second) fail(line, "class listed twice");
        packets.push_back(p);
    }
    std::ostringstream h, c;
    writeHeader(h, packets);
    writeSource(c, packets);
    std::ofstream hout(argv[2]), cout(argv[3]);
    hout << h.str();
    cout << c.str();
    if (!hout || !cout) {
        std::fprintf(stderr, "packetgen: cannot write the output\n");
        return 1;
    }
    return 0;
}
