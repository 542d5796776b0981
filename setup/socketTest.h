// The network software test: the socket layer, a datagram socket, IPX support.
#pragma once

// The test of the socket layer that opens every run (its record is
// TEST_SOCKET): the layer of the last run is shut down where no worker may
// still use it, and started again. 1 when it passed and the run goes on.
int testSocketLayer();
// A connection attempt to nowhere that wakes the socket layer before the
// workers start.
void fakeConnection();
