// A stand-in for write(2), for tests: the PLAITREX_FAIL_WRITE_AT-th write (counting from 1) to a
// file whose path ends in "/" and the name in PLAITREX_FAIL_WRITE fails, once, with EIO, as a
// disk that fails for a moment would; the writes before and after it are the system's.
// Preloaded into a real program (LD_PRELOAD), it takes the place of the C library's.
#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

#include "tests/support/named_file.h"

namespace {

std::atomic<long> writes{0};

}  // namespace

extern "C" ssize_t write(int fd, const void* data, size_t size) {
    static const auto systemWrite =
        reinterpret_cast<ssize_t (*)(int, const void*, size_t)>(::dlsym(RTLD_NEXT, "write"));
    if (plaitrex::test::IsNamedFile(fd, "PLAITREX_FAIL_WRITE")) {
        const char* at = std::getenv("PLAITREX_FAIL_WRITE_AT");
        if (++writes == (at ? std::atol(at) : 1)) {
            errno = EIO;
            return -1;
        }
    }
    return systemWrite(fd, data, size);
}
