#pragma once

#include <fst/vector-fst.h>

#include <random>
#include <string>

namespace textnorm::testing {

// Small random grammars with negative weights, epsilons on either side and the bytes of
// multi-byte characters, and texts for them, the same for the same seed.
class RandomGrammars {
 public:
  struct Shape {
    // Arcs may lead back to any state, so paths may loop, some of them reading nothing.
    bool cycles = false;
    // Each state's arcs sorted by input label, as every embedded grammar has them.
    bool sorted = true;
  };

  explicit RandomGrammars(unsigned seed, Shape shape);

  ::fst::StdVectorFst next();

  // A text the grammar reads (from a random path) or, now and then, random bytes.
  std::string text(const ::fst::StdVectorFst& grammar);

 private:
  int label();
  float weight();
  bool coin(double p);

  Shape shape_;
  std::mt19937 random_;
};

}  // namespace textnorm::testing
