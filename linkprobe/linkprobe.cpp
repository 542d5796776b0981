// linkprobe: tests a TCP connection between two machines. One instance waits
// as server, the other connects as client, and the two exchange one short
// greeting in each direction. Everything is reported on standard output.
#include <ctype.h>
#include <stdarg.h>
#include <stdio.h>
#include <errno.h>
#include <stdlib.h>
#include <string>
#include "linkprobe/linksocket.h"

static const int DEFAULT_PORT = 3999;
static const char CLIENT_GREETING[] = "Howdy!";  // sent with its NUL: 7 bytes
static const char SERVER_GREETING[] = "Bye.";    // sent with its NUL: 5 bytes

static const char USAGE[] =
    "LinkProbe - A program for testing TCP connection\n\n"
    "Usage: linkprobe (C host [port] | S [port])\n"
    "where: C means client mode\n"
    "       S means server mode\n"
    "       host is the host to which the connection is to be made\n"
    "       port is the port on which the connection is to be made (3999 by default)\n\n";

// Every message is flushed at once, so that a user or a pipe watching the
// output sees each step (the client's retries above all) as it happens.
static void say(const char* format, ...) __attribute__((format(printf, 1, 2)));
static void say(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    vprintf(format, args);
    va_end(args);
    fflush(stdout);
}

static std::string addressText(const char* host, int port, const char* options)
{
    return std::string("tcp,") + host + ":" + std::to_string(port) + "," + options + ",";
}

// Reads until `want` bytes have arrived, each read adding to the bytes before
// it and asking no more than is still missing. Returns the count, or -1.
static int readAll(LinkSocket& s, char* buffer, int want)
{
    int got = 0;
    while (got < want) {
        int n = s.read(buffer + got, want - got, 1);
        if (n == -1)
            return -1;
        got += n;
    }
    return got;
}

static void runClient(const char* host, int port)
{
    if (!netStartup()) {
        say("Failed to initialize the Windows Sockets layer.\n");
        return;
    }
    std::string address = addressText(host, port, "c");
    LinkSocket link;
    for (;;) {
        say("Openning connection [%s]...", address.c_str());
        link.open(address.c_str());
        if (link.isOpen() && link.isConnected() > 0)
            break;
        say("failed.\n");
        link.close();
    }
    say("succeeded.\nConnection established.\n");

    if (link.write(CLIENT_GREETING, sizeof CLIENT_GREETING, 1) == -1) {
        say("Error while writing.\n");
    } else {
        say("Send test succeeded.\n");
        char reply[sizeof SERVER_GREETING];
        int got = readAll(link, reply, sizeof reply);
        if (got == -1)
            say("Error while reading.\n");
        else if (got == (int)sizeof reply)
            say("Receive test succeeded.\n");
    }
    say("Shutting down connection...");
    link.close();
    say("succeeded.\n");
}

static void runServer(int port)
{
    if (!netStartup()) {
        say("Failed to initialize the Windows Sockets layer.\n");
        return;
    }
    char hostName[257];
    if (gethostname(hostName, 256) != 0) {
        say("Failed to get the local host name.\n");
        return;
    }
    hostName[256] = 0;
    // Bound to the address the host name stands for, not to every address.
    std::string address = addressText(hostName, port, "s");
    say("Openning connection [%s]...", address.c_str());
    LinkSocket listener;
    listener.open(address.c_str());
    if (!listener.isOpen()) {
        say("Failed to open server socket.\n");
        return;
    }
    say("succeeded.\n");
    say("Ready to accept client connection.\n");

    SocketHandle h;
    do {
        h = listener.accept(1, 0);
    } while (h == NO_SOCKET);
    LinkSocket connection(listener, h);

    char greeting[sizeof CLIENT_GREETING];
    int got = readAll(connection, greeting, sizeof greeting);
    if (got == -1) {
        say("Error while reading.\n");
    } else if (got == (int)sizeof greeting) {
        say("Receive test succeeded.\n");
        if (connection.write(SERVER_GREETING, sizeof SERVER_GREETING, 1) == -1)
            say("Error while writing.\n");
        else
            say("Send test succeeded.\n");
    }
    say("Shutting down connection...");
    connection.close();
    say("succeeded.\n");
    listener.close();
}

// A port argument, read as the C library reads a number; -1 when it lies
// outside 0 to 65535 (no port of TCP, so a wrong command line).
static int portArgument(const char* text)
{
    errno = 0;
    long v = strtol(text, NULL, 10);
    if (errno == ERANGE || v < 0 || v > 65535)
        return -1;
    return (int)v;
}

int main(int argc, char** argv)
{
    if (argc < 2) {
        say("%s", USAGE);
        return 1;
    }
    switch (toupper((unsigned char)argv[1][0])) {
    case 'C':
        if (argc < 3) {
            say("%s", USAGE);
            return 1;
        }
    {
        int port = argc > 3 ? portArgument(argv[3]) : DEFAULT_PORT;
        if (port < 0) {
            say("%s", USAGE);
            return 1;
        }
        runClient(argv[2], port);
        break;
    }
    case 'S':
    {
        int port = argc > 2 ? portArgument(argv[2]) : DEFAULT_PORT;
        if (port < 0) {
            say("%s", USAGE);
            return 1;
        }
        runServer(port);
        break;
    }
    default:
        say("%s", USAGE);
        return 1;
    }
    say("Thank you for using Bodgecraft!\n");
    return 0;
}
