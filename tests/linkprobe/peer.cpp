// A scripted TCP peer for the linkprobe tests, on 127.0.0.1:
//   linkprobe_peer c PORT op...   connects, then runs the ops
//   linkprobe_peer s PORT op...   listens, prints "ready", accepts one
//                                 connection, then runs the ops
// ops: w:TEXT  one write of TEXT ("\0" stands for a NUL byte)
//      p       a pause of 100 ms (so that the writes around it arrive apart)
//      r:N     reads until N bytes are in, then prints "read N: TEXT"
//              (NUL shown as "\0"), or "read failed after K"
// The connection is closed when the ops are done (or at the first failure).
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <chrono>
#include <string>
#include <thread>
#include "linkprobe/linksocket.h"

static std::string unescape(const char* text)
{
    std::string out;
    for (const char* p = text; *p; ++p) {
        if (p[0] == '\\' && p[1] == '0') {
            out += '\0';
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

static std::string escape(const std::string& bytes)
{
    std::string out;
    for (char ch : bytes)
        out += ch ? std::string(1, ch) : std::string("\\0");
    return out;
}

static int run(LinkSocket& s, int argc, char** argv)
{
    for (int i = 3; i < argc; ++i) {
        const char* op = argv[i];
        if (strncmp(op, "w:", 2) == 0) {
            std::string data = unescape(op + 2);
            if (s.write(data.data(), (int)data.size(), 1) != (int)data.size()) {
                printf("write failed\n");
                return 1;
            }
        } else if (strcmp(op, "p") == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        } else if (strncmp(op, "r:", 2) == 0) {
            int want = atoi(op + 2);
            std::string got;
            char buf[64];
            while ((int)got.size() < want) {
                int room = want - (int)got.size();
                int n = s.read(buf, room < (int)sizeof buf ? room : (int)sizeof buf, 1);
                if (n < 0) {
                    printf("read failed after %d\n", (int)got.size());
                    return 1;
                }
                got.append(buf, n);
            }
            printf("read %d: %s\n", want, escape(got).c_str());
        } else {
            printf("unknown op %s\n", op);
            return 2;
        }
        fflush(stdout);
    }
    return 0;
}

int main(int argc, char** argv)
{
    if (argc < 3 || (strcmp(argv[1], "c") != 0 && strcmp(argv[1], "s") != 0)) {
        fprintf(stderr, "usage: linkprobe_peer c|s PORT op...\n");
        return 2;
    }
    bool server = argv[1][0] == 's';
    std::string address = std::string("tcp,127.0.0.1:") + argv[2] + (server ? ",sn," : ",cn,");
    LinkSocket link;
    if (!link.open(address.c_str())) {
        printf("open failed: %d\n", link.error);
        return 1;
    }
    if (!server)
        return run(link, argc, argv);
    printf("ready\n");
    fflush(stdout);
    SocketHandle h;
    do {
        h = link.accept(1, 0);
    } while (h == NO_SOCKET);
    LinkSocket connection(link, h);
    return run(connection, argc, argv);
}
