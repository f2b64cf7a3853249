#pragma once
// Settings shared by the units: the mode byte, the stage distances, the
// rounds lock time and manual barrier activation.
#include <cstdint>

extern uint8_t Config;        // bits 0..5 sockets 1..6 in use, bit 7 start flap
extern int32_t Distanz1, Distanz2, Distanz3, Distanz4, Distanz5;  // metres
extern int32_t PlausMin;      // ms
extern bool ManualActivation; // ini key "manuell"
