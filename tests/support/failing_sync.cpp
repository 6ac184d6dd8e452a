// A stand-in for fdatasync(2) and fsync(2), for tests. Flushing a file whose path ends in "/"
// and the name in PLAITREX_FAIL_SYNC (or its temporary stand-in) reports EIO, as a disk that
// failed the write back would. Flushing one named by PLAITREX_HOLD_SYNC (fdatasync: the file,
// before it takes its name) or by PLAITREX_HOLD_FOLDER_SYNC (fsync: its folder, after) holds,
// as a slow disk would, for as long as the file PLAITREX_HOLD_GATE exists; "GATE.held" is made
// when it begins to hold, so that a test knows. Every other flush is the system's. Linked into
// a test program, or preloaded into a real one (LD_PRELOAD), it takes the place of the C
// library's.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "tests/support/named_file.h"

namespace {

// Holds while the gate is there, when the descriptor is the one the variable names.
void HoldIfNamed(int fd, const char* variable) {
    const char* gate = std::getenv("PLAITREX_HOLD_GATE");
    if (gate == nullptr || !plaitrex::test::IsNamedFile(fd, variable)) return;
    ::close(::open((std::string(gate) + ".held").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    while (::access(gate, F_OK) == 0) ::usleep(5000);
}

}  // namespace

extern "C" int fdatasync(int fd) {
    static const auto systemFlush = reinterpret_cast<int (*)(int)>(::dlsym(RTLD_NEXT, "fdatasync"));
    if (plaitrex::test::IsNamedFile(fd, "PLAITREX_FAIL_SYNC")) {
        errno = EIO;
        return -1;
    }
    HoldIfNamed(fd, "PLAITREX_HOLD_SYNC");
    return systemFlush(fd);
}

extern "C" int fsync(int fd) {
    static const auto systemFlush = reinterpret_cast<int (*)(int)>(::dlsym(RTLD_NEXT, "fsync"));
    HoldIfNamed(fd, "PLAITREX_HOLD_FOLDER_SYNC");
    return systemFlush(fd);
}
