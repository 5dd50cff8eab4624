#include "bench/busy_machine.h"

#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRounds = 3;
constexpr std::chrono::milliseconds kPhase{750};
// Long enough for every loop to be running and spread over the CPUs before timing starts.
constexpr std::chrono::milliseconds kSettle{100};

[[noreturn]] void spin(pid_t parent) {
  // Only async-signal-safe calls here: the child of a multi-threaded process.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != parent) ::_exit(0);
  // A session of its own, as another program would have: where the kernel shares the CPUs
  // between sessions first (autogroups), loops in the benchmark's session would take their time
  // from the benchmark alone instead of from everyone.
  ::setsid();
  volatile unsigned long counter = 0;
  for (;;) counter = counter + 1;
}

double oneMinuteLoad() {
  std::ifstream file("/proc/loadavg");
  std::string first;
  file >> first;
  double load = 0;
  std::from_chars(first.data(), first.data() + first.size(), load);
  return load;
}

// Units per second of wall time of `work` called until `phase` has passed (at least once).
double rate(const std::function<double()>& work) {
  const Clock::time_point start = Clock::now();
  double units = 0;
  Clock::time_point now;
  do {
    units += work();
    now = Clock::now();
  } while (now - start < kPhase);
  return units / std::chrono::duration<double>(now - start).count();
}

double median(std::vector<double> values) {
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}

}  // namespace

int availableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) != 0) {
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  }
  return std::max(1, CPU_COUNT(&set));
}

BusyLoad::BusyLoad(int processes) {
  const pid_t parent = ::getpid();
  for (int i = 0; i < processes; ++i) {
    const pid_t child = ::fork();
    if (child == 0) spin(parent);
    if (child > 0) children_.push_back(child);
  }
  std::this_thread::sleep_for(kSettle);
}

BusyLoad::~BusyLoad() {
  for (const pid_t child : children_) ::kill(child, SIGKILL);
  for (const pid_t child : children_) ::waitpid(child, nullptr, 0);
}

double fairShareFactor(int cores, int loops, int threads) {
  const double alone = std::min(threads, cores);
  const double beside =
      threads * std::min(1.0, static_cast<double>(cores) / static_cast<double>(loops + threads));
  return alone / beside;
}

void reportBusyOverIdle(benchmark::State& state, const std::function<double()>& work, int threads) {
  const int cores = availableCores();
  const int loops = 2 * cores;
  const double loadBefore = oneMinuteLoad();
  work();  // first-call costs (plans, arenas) belong to neither side
  std::vector<double> idle, busy, ratios;
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      idle.push_back(rate(work));
      {
        const BusyLoad load(loops);
        busy.push_back(rate(work));
      }
      ratios.push_back(idle.back() / busy.back());
    }
  }
  const double fairShare = fairShareFactor(cores, loops, threads);
  const double ratio = median(ratios);
  state.counters["idle_per_second"] = median(idle);
  state.counters["busy_per_second"] = median(busy);
  state.counters["busy_over_idle"] = ratio;
  state.counters["fair_share"] = fairShare;
  state.counters["over_fair_share"] = ratio / fairShare;
  state.counters["load_before"] = loadBefore;
}

}  // namespace bench
