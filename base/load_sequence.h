// The base library's set-up when libjsbridge is loaded. One static initialiser
// (load_sequence.cc) runs these steps in order; every registry they feed is
// created on first use, so the order of static initialisation across files
// does not matter.
#ifndef BASE_LOAD_SEQUENCE_H_
#define BASE_LOAD_SEQUENCE_H_

namespace base {

// Runs the load-time steps; the first call does the work, later calls nothing.
void RunLoadSequence();

}  // namespace base

#endif  // BASE_LOAD_SEQUENCE_H_
