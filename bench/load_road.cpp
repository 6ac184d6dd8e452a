// The window's load against the plain reading of the same file: LoadInputText with its line ends
// noted, as the window loads, and a reference that allocates the file's size and read()s it in
// 4 MiB pieces. Medians of interleaved runs, the file in the page cache.
//   load_road FILE [RUNS]   prints milliseconds of each and their ratio
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/input_text.h"
#include "engine/line_ends.h"

namespace {

using Clock = std::chrono::steady_clock;

double Median(std::vector<double> figures) {
    std::sort(figures.begin(), figures.end());
    return figures[figures.size() / 2];
}

template <class Work>
double Milliseconds(Work work) {
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// What reading the file can cost at best: its size in memory, filled by read().
std::size_t ReadWhole(const char* path) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    const off_t size = ::lseek(fd, 0, SEEK_END);
    ::lseek(fd, 0, SEEK_SET);
    std::unique_ptr<char[]> text(new char[static_cast<std::size_t>(size)]);
    std::size_t done = 0;
    for (ssize_t got;
         (got = ::read(fd, text.get() + done,
                       std::min<std::size_t>(std::size_t{4} << 20,
                                             static_cast<std::size_t>(size) - done))) > 0;) {
        done += static_cast<std::size_t>(got);
    }
    ::close(fd);
    return done;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: load_road FILE [RUNS]\n");
        return 2;
    }
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    std::vector<double> loads, reads;
    for (int i = 0; i < runs; ++i) {
        reads.push_back(Milliseconds([&] { ReadWhole(argv[1]); }));
        loads.push_back(Milliseconds([&] {
            std::string text;
            std::int64_t length = 0;
            plaitrex::LineEndMap lineEnds;
            plaitrex::LoadInputText(argv[1], text, length, nullptr, {}, nullptr, &lineEnds);
        }));
    }
    const double load = Median(loads), read = Median(reads);
    std::printf("load %.0f ms, read %.0f ms: %.2f x\n", load, read, load / read);
}
