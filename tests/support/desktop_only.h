#pragma once
// The engine's test folders also run in the browser build, under node: a test that needs what
// only a desktop process has (a child process, its own stderr captured, Linux namespaces, folder
// permissions below root, real threads) starts with SNOWY_DESKTOP_ONLY("what it needs") and is
// skipped there with that reason; natively it runs as before.

#include <gtest/gtest.h>

#ifdef __EMSCRIPTEN__
#define SNOWY_DESKTOP_ONLY(needs) GTEST_SKIP() << "needs a desktop process: " << (needs)
#else
#define SNOWY_DESKTOP_ONLY(needs) static_cast<void>(needs)
#endif
