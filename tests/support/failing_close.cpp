// A stand-in for close(2), for tests: closing a file whose path ends in "/" and the name in
// PLAITREX_FAIL_CLOSE closes it and then reports EIO, as a delayed write error on a network
// file system or a full quota would. Every other close is the system's. Linked into a test
// program, or preloaded into a real one (LD_PRELOAD), it takes the place of the C library's.
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "tests/support/named_file.h"

extern "C" int close(int fd) {
    static const auto systemClose = reinterpret_cast<int (*)(int)>(::dlsym(RTLD_NEXT, "close"));
    const bool fail = plaitrex::test::IsNamedFile(fd, "PLAITREX_FAIL_CLOSE");
    const int result = systemClose(fd);
    if (!fail) return result;
    errno = EIO;
    return -1;
}
