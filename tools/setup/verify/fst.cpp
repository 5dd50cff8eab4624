#include <fst/fstlib.h>

#include <cstdio>

// OpenFst 1.7's headers use allocator members that C++20 removed: code that includes them
// builds as C++17.
int main() {
  fst::StdVectorFst graph;
  const auto start = graph.AddState();
  graph.SetStart(start);
  graph.SetFinal(start, fst::TropicalWeight::One());
  std::printf("OpenFst: %d state\n", graph.NumStates());
  return graph.NumStates() == 1 ? 0 : 1;
}
