#pragma once
// BASIC functions of the machine: random numbers, time of day, left part of a text.
#include <string>
#include <string_view>

namespace runtime {

// RND: x > 0 draws two numbers in [0, 1), returns the first and keeps the second as LastRandom;
// x = 0 returns LastRandom; x < 0 seeds the generator anew from the clock and returns 0.
double RandomNumber(double x);
// Seeds the generator from the clock (RANDOMIZE).
void SeedRandomFromClock();
// "HH MM SS " of the local time: nine characters.
std::string TimeText();
// The first `count` characters (count truncated toward zero); empty for 0 or less.
std::string LeftText(std::string_view text, double count);

}  // namespace runtime
