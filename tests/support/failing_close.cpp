// A stand-in for close(2), for tests: closing a file whose path ends in "/" and the name in
// PLAITREX_FAIL_CLOSE closes it and then reports EIO, as a delayed write error on a network
// file system or a full quota would. Every other close is the system's. Linked into a test
// program, or preloaded into a real one (LD_PRELOAD), it takes the place of the C library's.
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

bool MeantToFail(int fd) {
    const char* name = std::getenv("PLAITREX_FAIL_CLOSE");
    if (name == nullptr || *name == '\0') return false;
    char target[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t size = ::readlink(link.c_str(), target, sizeof target);
    if (size <= 0) return false;
    std::string wanted = "/";
    wanted += name;
    return std::string_view(target, static_cast<std::size_t>(size)).ends_with(wanted);
}

}  // namespace

extern "C" int close(int fd) {
    static const auto systemClose = reinterpret_cast<int (*)(int)>(::dlsym(RTLD_NEXT, "close"));
    const bool fail = MeantToFail(fd);
    const int result = systemClose(fd);
    if (!fail) return result;
    errno = EIO;
    return -1;
}
