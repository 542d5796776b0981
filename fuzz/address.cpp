// Address texts: the packet library's "protocol,host:port,options" read by
// ZAddress::set and written back in every form, and the connection tester's
// own address text opened as a socket (name lookups answer only
// "localhost", connections are refused and binding touches no port).
#include "fuzz/quiet.h"
#include "linkprobe/linksocket.h"
#include "zacket/zaddress.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzQuiet();
    initWindows();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    int port = (int)data[0] * 300 - 1000;
    std::string part[2];
    fuzzSplit(data + 1, size - 1, part, 2);
    ZAddress a;
    a.set(part[0].c_str(), port);
    for (int i = 0; i < 8; i++) a.getString(i & 1, i & 2, i & 4);
    char name[64];
    a.getName(name, sizeof name);
    a.getPort();
    a.getIP();
    a.setOptions(part[1].c_str());
    a.getString(1, 1, 1);
    ZAddress b(part[1].c_str(), 0);
    b.getString(1, 1, 1);
    dottedDecimalToIp(part[0].c_str());

    LinkSocket s;
    if (s.open(part[0].c_str())) s.close();
    return 0;
}
