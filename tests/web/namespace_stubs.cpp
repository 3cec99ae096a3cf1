// The browser has no Linux namespaces: the calls that tests/support/private_namespace.h makes
// fail as on a machine that refuses them, so the tests that need one skip.
#include <sched.h>
#include <sys/mount.h>

#include <cerrno>

extern "C" int unshare(int) {
  errno = ENOSYS;
  return -1;
}

extern "C" int mount(const char*, const char*, const char*, unsigned long, const void*) {
  errno = ENOSYS;
  return -1;
}
