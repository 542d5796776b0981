// Fuzz builds only: name lookups answer "localhost" alone (127.0.0.1) and
// addresses have no names,
// connections are refused and binding or listening succeeds without
// touching a port, so that fuzzed address texts never reach the network.
#include <errno.h>
#include <netdb.h>
#include <netinet/in.h>
#include <string.h>
#include <strings.h>
#include <sys/socket.h>

extern "C" {
struct hostent* __wrap_gethostbyname(const char* name)
{
    static in_addr loopback;
    static char* list[2];
    static char* aliases[1];
    static char hostName[] = "localhost";
    static hostent entry;
    if (!name || strcasecmp(name, "localhost") != 0) {
        h_errno = HOST_NOT_FOUND;
        return nullptr;
    }
    loopback.s_addr = htonl(INADDR_LOOPBACK);
    list[0] = (char*)&loopback;
    list[1] = nullptr;
    aliases[0] = nullptr;
    entry.h_name = hostName;
    entry.h_aliases = aliases;
    entry.h_addrtype = AF_INET;
    entry.h_length = 4;
    entry.h_addr_list = list;
    return &entry;
}

struct hostent* __wrap_gethostbyaddr(const void*, socklen_t, int)
{
    h_errno = HOST_NOT_FOUND;
    return nullptr;
}

int __wrap_connect(int, const struct sockaddr*, socklen_t)
{
    errno = ECONNREFUSED;
    return -1;
}

int __wrap_bind(int, const struct sockaddr*, socklen_t) { return 0; }

int __wrap_listen(int, int) { return 0; }
}
