#pragma once

#include <cstdint>

// Linking counting_allocator.cpp into a benchmark replaces the global operator new and delete,
// so every heap allocation of the process is counted, the libraries' own included: a layer's
// share is what it adds over a bare run of the same work, measured in the same loop.
std::int64_t allocationCount();
