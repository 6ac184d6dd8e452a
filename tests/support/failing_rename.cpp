// A stand-in for rename(2), for tests: a rename onto a path ending in "/" and the name in
// PLAITREX_FAIL_RENAME fails with EIO and moves nothing, as a file system gone read-only or
// away would. Every other rename is the system's. Preloaded into a real program (LD_PRELOAD).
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
