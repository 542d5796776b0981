// A stand-in for the game's root server, as far as the diagnostics'
// connection tests talk to it: on every port it listens on it answers a
// link probe of code 0 with the probe itself, and on a probe of code 1 it
// calls the sender back at the port named in the probe, reads the probe
// sent there and answers it with code 1. Options make it misbehave.
#pragma once
#include <string>
#include <vector>

enum RootSimReply {
    rsOK,          // the expected 12 bytes
    rsPREFIX,      // the same behind the 4-byte buffered header (first word 4)
    rsBAD_PREFIX,  // the same behind 4 bytes whose first word is not 4
    rsWRONG_CODE,  // 12 bytes with another code
    rsSHORT,       // 11 bytes
    rsLONG,        // 13 bytes
    rsNONE,        // nothing; the connection stays open until the peer leaves
    rsCLOSE,       // the connection is closed at once
};

struct RootSimOptions {
    std::vector<int> ports;                // ports to listen on
    std::string listenAddress = "127.0.0.1";
    RootSimReply transmit = rsOK;          // reply to a probe of code 0
    RootSimReply verify = rsOK;            // reply on the call-back connection
    int wrongCode = 7;                     // code sent by rsWRONG_CODE
    bool callback = true;                  // false: call-back requests are ignored
    std::string callbackFrom;              // local address of the call-back ("" any)
    std::string strayFrom;                 // connect from this address first ("" none)
    int seconds = 0;                       // the program ends after this long (0 never)
    bool verbose = false;
    bool help = false;
};

// Reads the options of argv[1..argc-1]; false with a message in error.
bool rootSimParse(int argc, const char* const* argv, RootSimOptions& options, std::string& error);
const char* rootSimUsage();

class RootSim;
// Starts listening and serving on threads of its own; null (and a message
// in error) when a port cannot be opened.
RootSim* rootSimStart(const RootSimOptions& options, std::string& error);
// Stops serving, closes every connection and frees the server.
void rootSimStop(RootSim* server);
// Call-backs made so far (stray connections not counted).
int rootSimCallbacks(RootSim* server);
