// silentdns: a stand-in name server that drops every query. It holds UDP
// port 53 of 127.0.0.1 without ever answering while it runs a command, and
// ends with the command's exit status:
//   silentdns command [args...]
// Run by tests/setup/silentdns/with-silent-dns inside a network namespace of its
// own, where the system's resolver is pointed at it.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: silentdns command [args...]\n");
        return 2;
    }
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in at;
    memset(&at, 0, sizeof at);
    at.sin_family = AF_INET;
    at.sin_port = htons(53);
    at.sin_addr.s_addr = inet_addr("127.0.0.1");
    if (s < 0 || bind(s, (sockaddr*) &at, sizeof at) != 0) {
        perror("silentdns: cannot hold UDP port 53 of 127.0.0.1");
        return 2;
    }
    pid_t child = fork();
    if (child < 0) {
        perror("silentdns: fork");
        return 2;
    }
    if (child == 0) {
        close(s);
        execvp(argv[1], argv + 1);
        perror("silentdns: cannot run the command");
        _exit(127);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
    }
    close(s);
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}
