// A stand-in for write(2), for tests: the PLAITREX_FAIL_WRITE_AT-th write (counting from 1) to a
// file whose path ends in "/" and the name in PLAITREX_FAIL_WRITE (or to the temporary file
// that stands in for it) fails, once, with EIO, as a disk that fails for a moment would; the
// writes before and after it are the system's. With PLAITREX_FAIL_WRITE_ENDING instead, the
// write that would make the file that long fails: the last one, for a known output. With
// PLAITREX_HOLD_WRITE naming the file instead, its first write is done and then never returns,
// so that a test finds the run held mid-write, with its output open.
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
        const char* ending = std::getenv("PLAITREX_FAIL_WRITE_ENDING");
        const bool fails =
            ending ? ::lseek(fd, 0, SEEK_CUR) + static_cast<off_t>(size) == std::atol(ending)
                   : ++writes == (at ? std::atol(at) : 1);
        if (fails) {
            errno = EIO;
            return -1;
        }
    }
    if (plaitrex::test::IsNamedFile(fd, "PLAITREX_HOLD_WRITE")) {
        systemWrite(fd, data, size);
        for (;;) ::pause();
    }
    return systemWrite(fd, data, size);
}
