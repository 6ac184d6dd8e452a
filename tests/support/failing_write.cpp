// A stand-in for write(2), for tests: the PLAITREX_FAIL_WRITE_AT-th write (counting from 1) to a
// file whose path ends in "/" and the name in PLAITREX_FAIL_WRITE (or to the temporary file
// that stands in for it) fails, once, with EIO, as a disk that fails for a moment would; the
// writes before and after it are the system's. With PLAITREX_FAIL_WRITE_ENDING instead, the
// write that would make the file that long fails: the last one, for a known output. With
// PLAITREX_HOLD_WRITE naming the file instead, its first write is done and then never returns,
// so that a test finds the run held mid-write, with its output open. With PLAITREX_LATE_WRITE
// naming the file, each write to it is made by a child process 300 ms later, on the descriptor
// the two share, as a write already under way in the kernel lands after the caller has moved on;
// the file PLAITREX_LATE_WRITE_MARK is made as the child starts, so that a test knows.
// Preloaded into a real program (LD_PRELOAD), it takes the place of the C library's.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/wait.h>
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
    if (plaitrex::test::IsNamedFile(fd, "PLAITREX_LATE_WRITE")) {
        const pid_t child = ::fork();
        if (child == 0) {
            ::usleep(300000);
            ::_exit(systemWrite(fd, data, size) == static_cast<ssize_t>(size) ? 0 : 1);
        }
        if (const char* mark = std::getenv("PLAITREX_LATE_WRITE_MARK")) {
            ::close(::open(mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
        }
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            errno = EIO;
            return -1;
        }
        return static_cast<ssize_t>(size);
    }
    if (plaitrex::test::IsNamedFile(fd, "PLAITREX_HOLD_WRITE")) {
        systemWrite(fd, data, size);
        for (;;) ::pause();
    }
    return systemWrite(fd, data, size);
}
