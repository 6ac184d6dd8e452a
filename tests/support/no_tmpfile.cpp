// A stand-in for open(2) and openat(2), for tests: where PLAITREX_NO_TMPFILE is set, a file with
// no name (O_TMPFILE) is refused with EOPNOTSUPP, as on a file system without it (NFS, FAT).
// Every other open is the system's. Preloaded into a real program (LD_PRELOAD).
#include <dlfcn.h>
#include <fcntl.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>

namespace {

mode_t ModeGiven(int flags, va_list more) {
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE
               ? static_cast<mode_t>(va_arg(more, int))
               : 0;
}

bool Refused(int flags) {
    if ((flags & O_TMPFILE) != O_TMPFILE || std::getenv("PLAITREX_NO_TMPFILE") == nullptr) {
        return false;
    }
    errno = EOPNOTSUPP;
    return true;
}

int Open(const char* symbol, const char* path, int flags, va_list more) {
    const auto systemOpen =
        reinterpret_cast<int (*)(const char*, int, ...)>(::dlsym(RTLD_NEXT, symbol));
    const mode_t mode = ModeGiven(flags, more);
    return Refused(flags) ? -1 : systemOpen(path, flags, mode);
}

int OpenAt(const char* symbol, int folder, const char* path, int flags, va_list more) {
    const auto systemOpen =
        reinterpret_cast<int (*)(int, const char*, int, ...)>(::dlsym(RTLD_NEXT, symbol));
    const mode_t mode = ModeGiven(flags, more);
    return Refused(flags) ? -1 : systemOpen(folder, path, flags, mode);
}

}  // namespace

extern "C" int open(const char* path, int flags, ...) {
    va_list more;
    va_start(more, flags);
    const int fd = Open("open", path, flags, more);
    va_end(more);
    return fd;
}

extern "C" int open64(const char* path, int flags, ...) {
    va_list more;
    va_start(more, flags);
    const int fd = Open("open64", path, flags, more);
    va_end(more);
    return fd;
}

extern "C" int openat(int folder, const char* path, int flags, ...) {
    va_list more;
    va_start(more, flags);
    const int fd = OpenAt("openat", folder, path, flags, more);
    va_end(more);
    return fd;
}

extern "C" int openat64(int folder, const char* path, int flags, ...) {
    va_list more;
    va_start(more, flags);
    const int fd = OpenAt("openat64", folder, path, flags, more);
    va_end(more);
    return fd;
}
