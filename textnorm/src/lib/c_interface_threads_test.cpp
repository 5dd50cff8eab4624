#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "textnorm.h"

namespace textnorm::c_interface_threads_test {
namespace {

std::string takeText(char* result) {
  std::string text = result == nullptr ? std::string("<null>") : std::string(result);
  textnorm_free_string(result);
  return text;
}

// Normalizations read the rules while other threads edit them; every result must be whole: a
// thread's own rule is seen exactly as it left it, the shared rule either way.
TEST(CInterfaceThreadsTest, EntryPointsAndRuleEditsRunOnEightThreadsAtOnce) {
  textnorm_clear_rules();
  constexpr int kThreads = 8;
  constexpr int kRounds = 300;
  std::vector<std::string> failures(kThreads);
  std::vector<std::thread> threads;
  for (int thread = 0; thread < kThreads; ++thread) {
    threads.emplace_back([thread, &failures] {
      const std::string key = "word" + std::to_string(thread);
      const std::string written = "W" + std::to_string(thread);
      for (int round = 0; round < kRounds && failures[thread].empty(); ++round) {
        if (thread == 0) {
          if (round % 2 == 0) {
            textnorm_add_rule("shared phrase", "SHARED");
          } else {
            textnorm_remove_rule("shared phrase");
          }
        }
        textnorm_add_rule(key.c_str(), written.c_str());
        const std::string sentence =
            takeText(textnorm_itn_sentence(("say " + key + " and shared phrase").c_str()));
        if (sentence != "say " + written + " and SHARED" &&
            sentence != "say " + written + " and shared phrase") {
          failures[thread] = "sentence: " + sentence;
        }
        const std::string whole = takeText(textnorm_itn(key.c_str()));
        if (whole != written) failures[thread] = "whole input: " + whole;
        if (textnorm_rule_count() < 1) failures[thread] = "no rules counted";
        if (takeText(textnorm_tn_sentence("a  b")) != "a b") failures[thread] = "tn";
        if (textnorm_remove_rule(key.c_str()) != 1) failures[thread] = "rule not removed";
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int thread = 0; thread < kThreads; ++thread) {
    EXPECT_EQ(failures[thread], "") << "thread " << thread;
  }
  textnorm_clear_rules();
  EXPECT_EQ(textnorm_rule_count(), 0u);
}

}  // namespace
}  // namespace textnorm::c_interface_threads_test
