// rootsim: the stand-in root server of the diagnostics' connection tests
// (see rootsimCore.h), as a program for Windows and Linux. It runs until
// its --seconds are over or it is interrupted (Ctrl+C, or SIGTERM on
// Linux); either way every connection is closed and its thread joined.
#include <signal.h>
#include <stdio.h>

#include <chrono>
#include <thread>

#include "tools/rootsimCore.h"

static volatile sig_atomic_t interrupted = 0;

static void onSignal(int) { interrupted = 1; }

int main(int argc, char** argv)
{
    RootSimOptions options;
    std::string error;
    if (!rootSimParse(argc, argv, options, error)) {
        fprintf(stderr, "rootsim: %s\n%s", error.c_str(), rootSimUsage());
        return 2;
    }
    if (options.help) {
        fputs(rootSimUsage(), stdout);
        return 0;
    }
    signal(SIGINT, onSignal);
    signal(SIGTERM, onSignal);
#ifdef SIGPIPE
    // A client that goes away while it is answered must not end the server:
    // the send fails with an error instead.
    signal(SIGPIPE, SIG_IGN);
#endif
    RootSim* server = rootSimStart(options, error);
    if (!server) {
        fprintf(stderr, "rootsim: %s\n", error.c_str());
        return 1;
    }
    printf("rootsim: %s on %s port", options.refuse ? "refusing connections" : "listening",
           options.listenAddress.c_str());
    for (int port : options.ports) printf(" %d", port);
    printf("\n");
    fflush(stdout);
    for (int waited = 0; !interrupted && (options.seconds == 0 || waited < options.seconds * 10); ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    rootSimStop(server);
    if (options.verbose) printf("rootsim: stopped\n");
    return 0;
}
