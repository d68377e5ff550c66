// What the replay program (replay_main.cpp) tells the targets and hears from them, so that a
// target's kept state can be checked: an input read after others must be read as it is in a
// program of its own.
#pragma once
#include <string>

namespace fuzz_replay {

// --readers: a target hands each input to its reader alone and runs no job.
extern bool readers_only;
// What the last input's reader made of it (a target that keeps nothing between inputs leaves
// it empty); --verdicts prints it after each input.
extern std::string verdict;

}  // namespace fuzz_replay
