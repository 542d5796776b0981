// rootsim: the stand-in root server of the diagnostics' connection tests
// (see rootsimCore.h), as a program for Windows and Linux.
#include <stdio.h>

#include <chrono>
#include <thread>

#include "tools/rootsimCore.h"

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
    RootSim* server = rootSimStart(options, error);
    if (!server) {
        fprintf(stderr, "rootsim: %s\n", error.c_str());
        return 1;
    }
    printf("rootsim: listening on %s port", options.listenAddress.c_str());
    for (int port : options.ports) printf(" %d", port);
    printf("\n");
    fflush(stdout);
    for (int waited = 0; options.seconds == 0 || waited < options.seconds * 10; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    rootSimStop(server);
    return 0;
}
