#pragma once
// Mode dispatch on the mode byte. Rounds are 1 and 128 (with the start
// flap), competition 13 and 141, 99 the frame without data; every other
// mode byte is a normal run.

inline bool IsRoundsMode(int mode) { return mode == 1 || mode == 128; }
inline bool IsCompetitionMode(int mode) { return mode == 13 || mode == 141; }
