#include "o/_p_packets.h"

#include "o/_p_packets_classes.inc"
