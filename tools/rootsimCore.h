// A stand-in for the game's root server, as far as the diagnostics'
// connection tests talk to it: on every port it listens on it answers a
// link probe of code 0 with the probe itself, and on a probe of code 1 it
// calls the sender back at the port named in the probe, reads the probe
// sent there and answers it with code 1. Every request is checked as the
// server checks it (version 1, type, length 12, code and port); one that is
// not what the client must send never gets a successful answer. Options make
// it misbehave, down to a chosen failure reason of either test.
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
    rsCLOSE,       // the connection is closed (transmit: once the probe is read; verify: at once)
    rsRESET,       // the connection is reset (transmit: once the probe is read; verify: at once)
};

// The code of the reply to a request whose fields make no sense.
enum { ROOTSIM_REJECTED = -1 };
// Milliseconds a call-back connect may take before it is given up.
enum { CALLBACK_CONNECT_MS = 10000 };

struct RootSimOptions {
    std::vector<int> ports;                // ports to listen on
    std::string listenAddress = "127.0.0.1";
    RootSimReply transmit = rsOK;          // reply to a probe of code 0
    RootSimReply verify = rsOK;            // reply on the call-back connection
    bool transmitFirstOk = false;          // the first probe of code 0 gets rsOK, later ones `transmit`
    bool verifyFirstOk = false;            // the first call-back gets rsOK, later ones `verify`
    int wrongCode = 7;                     // code sent by rsWRONG_CODE
    bool callback = true;                  // false: call-back requests are ignored
    bool refuse = false;                   // ports are held but not listened on (connections refused)
    bool drop = false;                     // ports listen with a full queue: connections hang unanswered
    bool resetRequests = false;            // every connection is reset as soon as it is accepted
    std::string callbackFrom;              // local address of the call-back ("" any)
    std::string strayFrom;                 // connect from this address first ("" none)
    int resetDelayMs = 0;                  // wait before a connection is reset or closed at once
    int requestWaitMs = 10000;             // a request must arrive whole within this time
    int seconds = 0;                       // the program ends after this long (0 never)
    bool verbose = false;
    bool help = false;
};

// Reads the options of argv[1..argc-1]; false with a message in error.
bool rootSimParse(int argc, const char* const* argv, RootSimOptions& options, std::string& error);
// The usage text, which names every option the parser takes.
const char* rootSimUsage();

class RootSim;
// Starts listening and serving on threads of its own; null (and a message
// in error) when a port cannot be opened.
RootSim* rootSimStart(const RootSimOptions& options, std::string& error);
// Stops serving: every connection is closed, every thread ended and joined,
// and the server freed.
void rootSimStop(RootSim* server);
// Call-backs made so far (stray connections not counted).
int rootSimCallbacks(RootSim* server);
// Requests and verification probes refused as malformed so far.
int rootSimRejected(RootSim* server);
// Connections reset so far (--reset-requests, --verify reset).
int rootSimResets(RootSim* server);
// Connection threads that have not been joined yet (finished ones are
// joined as new connections come in, and all of them when it stops).
int rootSimThreads(RootSim* server);
