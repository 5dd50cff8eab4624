#pragma once

// The one home of function multiversioning. A function marked SAYL_CLONED_FOR_AVX2 is compiled
// for AVX2 with FMA and for the baseline, and the dynamic loader picks one for the processor.
//
// Under the thread sanitizer the mark stands down: g++ instruments the resolver that picks a
// clone, and the loader runs that resolver while it relocates the program, before the
// sanitizer's runtime exists, so every program linking such a function would crash before main.
// That build checks the baseline code alone; a cloned function touches no shared state.
// no_sanitize("thread") on the function does not help, since the resolver is generated apart
// from it.

#if defined(__SANITIZE_THREAD__)
#define SAYL_THREAD_SANITIZER_BUILD 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define SAYL_THREAD_SANITIZER_BUILD 1
#endif
#endif

#if defined(__x86_64__) && !defined(SAYL_THREAD_SANITIZER_BUILD)
#define SAYL_CLONED_FOR_AVX2 [[gnu::target_clones("arch=x86-64-v3", "default")]]
#else
#define SAYL_CLONED_FOR_AVX2
#endif
