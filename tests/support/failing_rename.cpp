// A stand-in for renameat(2) and linkat(2), for tests: a rename or a link onto a path ending in
// "/" and the name in PLAITREX_FAIL_RENAME (or its temporary stand-in) fails with EIO and
// changes nothing, as a file system gone read-only or away would. Every other call is the
// system's. Preloaded into a real program (LD_PRELOAD).
#include <dlfcn.h>

#include <cerrno>
#include <string>

#include "tests/support/named_file.h"

namespace {

// Whether a call onto to is to fail; errno is set then.
bool Fails(const char* to) {
    std::string path = "/";
    path += to;
    if (!plaitrex::test::IsNamedPath(path, "PLAITREX_FAIL_RENAME")) return false;
    errno = EIO;
    return true;
}

}  // namespace

extern "C" int renameat(int fromFolder, const char* from, int toFolder, const char* to) {
    static const auto systemRename = reinterpret_cast<int (*)(int, const char*, int, const char*)>(
        ::dlsym(RTLD_NEXT, "renameat"));
    return Fails(to) ? -1 : systemRename(fromFolder, from, toFolder, to);
}

extern "C" int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags) {
    static const auto systemLink =
        reinterpret_cast<int (*)(int, const char*, int, const char*, int)>(
            ::dlsym(RTLD_NEXT, "linkat"));
    return Fails(to) ? -1 : systemLink(fromFolder, from, toFolder, to, flags);
}
