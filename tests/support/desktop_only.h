#pragma once
// The engine's test folders also run in the browser build, under node. A test that needs what
// only a desktop process has (a child process, its own stderr captured, Linux namespaces, folder
// permissions below root) starts with SNOWY_DESKTOP_ONLY("what it needs"); one that needs real
// threads starts with SNOWY_NEEDS_THREADS(). There they are skipped with that reason; natively
// (and, for threads, in a browser build with threads) they run as before.

#include <gtest/gtest.h>

#ifdef __EMSCRIPTEN__
#define SNOWY_DESKTOP_ONLY(needs) GTEST_SKIP() << "needs a desktop process: " << (needs)
#else
#define SNOWY_DESKTOP_ONLY(needs) static_cast<void>(needs)
#endif

#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
#define SNOWY_NEEDS_THREADS() GTEST_SKIP() << "needs real threads: this browser build has none"
#else
#define SNOWY_NEEDS_THREADS() static_cast<void>(0)
#endif
