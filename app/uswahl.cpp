/*
 * Initial values of the unit settings shared through the header; Config 130 sets bit 1 (socket 2)
 * and bit 7 (start flap).
 */
#include "app/uswahl.h"

uint8_t Config = 130;
int32_t Distanz1 = 10, Distanz2 = 20, Distanz3 = 30, Distanz4 = 40, Distanz5 = 50;
int32_t PlausMin = 400;
bool ManualActivation = false;
