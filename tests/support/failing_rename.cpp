// A stand-in for rename(2), renameat(2) and linkat(2), for tests: a rename or a link onto a path ending in
// "/" and the name in PLAITREX_FAIL_RENAME (or its temporary stand-in) fails with EIO and
// changes nothing, as a file system gone read-only or away would. Every other call is the
// system's. Preloaded into a real program (LD_PRELOAD).
#include <dlfcn.h>

#include <cerrno>
#include <string>

#include "tests/support/named_file.h"

extern "C" int rename(const char* from, const char* to) {
    static const auto systemRename =
        reinterpret_cast<int (*)(const char*, const char*)>(::dlsym(RTLD_NEXT, "rename"));
    std::string path = "/";
    path += to;
    if (plaitrex::test::IsNamedPath(path, "PLAITREX_FAIL_RENAME")) {
        errno = EIO;
        return -1;
    }
    return systemRename(from, to);
}

extern "C" int renameat(int fromFolder, const char* from, int toFolder, const char* to) {
    static const auto systemRename = reinterpret_cast<int (*)(int, const char*, int, const char*)>(
        ::dlsym(RTLD_NEXT, "renameat"));
    std::string path = "/";
    path += to;
    if (plaitrex::test::IsNamedPath(path, "PLAITREX_FAIL_RENAME")) {
        errno = EIO;
        return -1;
    }
    return systemRename(fromFolder, from, toFolder, to);
}

extern "C" int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags) {
    static const auto systemLink =
        reinterpret_cast<int (*)(int, const char*, int, const char*, int)>(
            ::dlsym(RTLD_NEXT, "linkat"));
    std::string path = "/";
    path += to;
    if (plaitrex::test::IsNamedPath(path, "PLAITREX_FAIL_RENAME")) {
        errno = EIO;
        return -1;
    }
    return systemLink(fromFolder, from, toFolder, to, flags);
}
