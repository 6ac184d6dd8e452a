// A stand-in for fdatasync(2), for tests: flushing a file whose path ends in "/" and the name in
// PLAITREX_FAIL_SYNC (or its temporary stand-in) reports EIO, as a disk that failed the write
// back would. Every other flush is the system's. Linked into a test program, or preloaded into a
// real one (LD_PRELOAD), it takes the place of the C library's.
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>

#include "tests/support/named_file.h"

extern "C" int fdatasync(int fd) {
    static const auto systemFlush = reinterpret_cast<int (*)(int)>(::dlsym(RTLD_NEXT, "fdatasync"));
    if (plaitrex::test::IsNamedFile(fd, "PLAITREX_FAIL_SYNC")) {
        errno = EIO;
        return -1;
    }
    return systemFlush(fd);
}
