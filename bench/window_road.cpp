// The window's road against the engine's on the same text: load with its preview, then join,
// through the real window on the offscreen platform with its dialog and boxes scripted; and the
// time of one preview rebuild on a large loaded text.
//   window_road engine|window INPUT OUTPUT [translate]   prints milliseconds and memory
//   window_road preview MEGABYTES                          prints microseconds a rebuild
//   window_road counts MEGABYTES                           a rebuild at count 32767 against
//                                                          one at count 2, 55-byte lines
//   window_road held INPUT PATTERN                         the window's thread's longest hold
//                                                          while a records preview is built
//   window_road cancel INPUT                               Cancel and close during a load
//   window_road longline INPUT                             a text whose first line is long:
//                                                          the load alone, the load with the
//                                                          preview, and a change of the count
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "engine/input_text.h"
#include "engine/join.h"
#include "engine/translate.h"
#include "tests/support/scripted_platform.h"
#include "ui/main_window.h"

namespace {

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double Median(std::vector<double> figures) {
    std::sort(figures.begin(), figures.end());
    return figures[figures.size() / 2];
}

// A figure from /proc/self/status, in MiB.
long StatusMiB(const char* field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::strlen(field) + 1)) / 1024;
    }
    return -1;
}

void Engine(const char* input, const char* output, bool translate) {
    const auto start = Clock::now();
    std::string text;
    std::int64_t length = 0;
    plaitrex::LoadInputText(input, text, length);
    plaitrex::JoinOptions options;
    options.OutputFileName = output;
    options.TranTo = translate;
    std::int64_t total = 0;
    plaitrex::RunJoin(text, length, options, total);
    std::printf("%.1f ms, peak %ld MiB\n", MillisecondsSince(start), StatusMiB("VmHWM:"));
}

void Window(const char* input, const char* output, bool translate) {
    plaitrex::test::ScriptedPlatform platform;
    plaitrex::test::ScriptedFileDialog dialog;
    plaitrex::frmPlaitrex window(platform, dialog);
    window.chkSpacePad->SetValue(1);
    window.chkTranTo->SetValue(translate ? 1 : 0);
    window.chkTranSpace->SetValue(1);
    window.show();
    QApplication::processEvents();
    const long idle = StatusMiB("VmRSS:");
    const auto start = Clock::now();
    // the dialog makes the input's folder the current one, as the real one does
    dialog.choices.push_back(QFileInfo(QFile::decodeName(input)).absoluteFilePath());
    const QString outputPath = QFileInfo(QFile::decodeName(output)).absoluteFilePath();
    window.cmdInputFile_Click();
    while (window.Runs().Running()) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    window.txtOutputFileName->setText(outputPath);
    window.cmdStartPlaitrex_Click();
    while (window.Runs().Running()) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    std::printf("%.1f ms, peak %ld MiB above an idle window of %ld MiB\n", MillisecondsSince(start),
                StatusMiB("VmHWM:") - idle, idle);
}

void Preview(long megabytes) {
    plaitrex::test::ScriptedPlatform platform;
    plaitrex::test::ScriptedFileDialog dialog;
    plaitrex::frmPlaitrex window(platform, dialog);
    const std::string pattern = "one line of text\r\nanother, a little longer\r\n\r\n";
    std::string& text = *window.InputText;
    text.reserve(static_cast<std::size_t>(megabytes) << 20);
    while (text.size() + pattern.size() <= text.capacity()) {
        text += pattern;
    }
    window.InputLength = static_cast<std::int64_t>(text.size());
    constexpr int kSteps = 200;
    const auto start = Clock::now();
    for (int i = 0; i < kSteps; ++i) window.updUpDownLines->Step(i % 2 ? -1 : 1);
    std::printf("%.1f us a rebuild on %ld MB\n", MillisecondsSince(start) * 1000 / kSteps,
                megabytes);
}

// A rebuild of the shown window at the largest count against one at count 2, on a text of
// 55-byte lines: medians of a few rounds taken in turn, the first rebuild of each count apart
// (it finds the segments; later ones know them).
void Counts(long megabytes) {
    plaitrex::test::ScriptedPlatform platform;
    plaitrex::test::ScriptedFileDialog dialog;
    plaitrex::frmPlaitrex window(platform, dialog);
    std::string& text = *window.InputText;
    const std::string line = std::string(54, 'x') + "\n";
    text.reserve(static_cast<std::size_t>(megabytes) << 20);
    while (text.size() + line.size() <= text.capacity()) text += line;
    window.InputLength = static_cast<std::int64_t>(text.size());
    window.chkUnixLF->SetValue(1);
    window.show();
    QApplication::processEvents();
    std::vector<double> small, large;
    double firstSmall = 0, firstLarge = 0;
    for (int round = 0; round < 6; ++round) {
        for (const char* count : {"2", "32767"}) {
            const auto start = Clock::now();
            window.txtMultiLines->setText(count);
            window.txtMultiLines_Change();
            window.repaint();
            const double took = MillisecondsSince(start);
            const bool isLarge = count[0] == '3';
            if (round == 0)
                (isLarge ? firstLarge : firstSmall) = took;
            else
                (isLarge ? large : small).push_back(took);
        }
    }
    const double a = Median(small), b = Median(large);
    std::printf("count 2: %.1f ms (first %.1f), count 32767: %.1f ms (first %.1f), %.2f x\n", a,
                firstSmall, b, firstLarge, b / a);
}

// The longest the window's thread is held while a file loads and its records preview (a
// pattern, Tran to on) is built: the largest gap between ticks of a 5 ms timer.
void Held(const char* name, const char* pattern) {
    plaitrex::test::ScriptedPlatform platform;
    plaitrex::test::ScriptedFileDialog dialog;
    plaitrex::frmPlaitrex window(platform, dialog);
    window.chkTranTo->SetValue(1);
    window.SetRecords(plaitrex::RecordRule::Start, pattern);
    window.show();
    QApplication::processEvents();
    double longest = 0;
    auto last = Clock::now();
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longest = std::max(longest, MillisecondsSince(last));
        last = Clock::now();
    });
    tick.start(5);
    const auto start = Clock::now();
    dialog.choices.push_back(QFileInfo(QFile::decodeName(name)).absoluteFilePath());
    window.cmdInputFile_Click();
    last = Clock::now();
    while (window.Runs().Running()) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    std::printf("load and preview %.0f ms, the window's thread held %.1f ms at most\n",
                MillisecondsSince(start), longest);
}

// How long a Cancel takes to be heard at moments spread over a large load, and a close.
void CancelLoad(const char* name) {
    plaitrex::test::ScriptedPlatform platform;
    plaitrex::test::ScriptedFileDialog dialog;
    const QString path = QFileInfo(QFile::decodeName(name)).absoluteFilePath();
    double longest = 0, closing = 0;
    for (int moment = 0; moment < 8; ++moment) {
        plaitrex::frmPlaitrex window(platform, dialog);
        window.show();
        dialog.choices.push_back(path);
        window.cmdInputFile_Click();
        const auto begun = Clock::now();
        while (MillisecondsSince(begun) < moment * 400.0 && window.Runs().Running()) {
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        }
        if (!window.Runs().Running()) break;
        const auto start = Clock::now();
        if (moment % 2 == 0) {
            window.Runs().Cancel();
            while (window.Runs().Running())
                QApplication::processEvents(QEventLoop::WaitForMoreEvents);
            longest = std::max(longest, MillisecondsSince(start));
        } else {
            window.close();
            closing = std::max(closing, MillisecondsSince(start));
        }
    }
    std::printf("a cancel heard within %.0f ms, a close within %.0f ms\n", longest, closing);
}

// The kernel's time to find huge pages for a gigabyte varies from run to run by hundreds of
// milliseconds: the loads are the medians of a few rounds, each round a load alone and a new
// window's load, taken in turn. The change of the count is timed in the last window.
void LongLine(const char* name) {
    constexpr int kRounds = 5;
    // Absolute: a load makes the file's folder the current one.
    const QString path = QFileInfo(QFile::decodeName(name)).absoluteFilePath();
    const std::string input = QFile::encodeName(path).toStdString();
    plaitrex::test::ScriptedPlatform platform;
    plaitrex::test::ScriptedFileDialog dialog;
    std::vector<double> loads, shown;
    double change = 0;
    for (int round = 0; round <= kRounds; ++round) {  // the first reads the file into the cache
        double load = 0;
        {
            const auto start = Clock::now();
            std::string text;
            std::int64_t length = 0;
            plaitrex::LoadInputText(input, text, length);
            load = MillisecondsSince(start);
        }
        plaitrex::frmPlaitrex window(platform, dialog);
        window.show();
        QApplication::processEvents();
        auto start = Clock::now();
        dialog.choices.push_back(path);
        window.cmdInputFile_Click();
        while (window.Runs().Running()) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QApplication::processEvents();
        if (round > 0) {
            loads.push_back(load);
            shown.push_back(MillisecondsSince(start));
        }
        start = Clock::now();
        window.updUpDownLines->Step(1);
        QApplication::processEvents();
        change = MillisecondsSince(start);
        window.hide();  // while it is whole: hiding takes the focus from the count field
    }
    const double load = Median(loads), both = Median(shown);
    std::printf("load %.1f ms, load and preview %.1f ms (%.2f x), a change of the count %.1f ms\n",
                load, both, both / load, change);
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const std::string mode = argc > 1 ? argv[1] : "";
    const bool translate = argc > 4 && std::string(argv[4]) == "translate";
    if (mode == "engine" && argc >= 4) {
        Engine(argv[2], argv[3], translate);
    } else if (mode == "window" && argc >= 4) {
        Window(argv[2], argv[3], translate);
    } else if (mode == "preview" && argc == 3) {
        Preview(std::stol(argv[2]));
    } else if (mode == "held" && argc == 4) {
        Held(argv[2], argv[3]);
    } else if (mode == "cancel" && argc == 3) {
        CancelLoad(argv[2]);
    } else if (mode == "counts" && argc == 3) {
        Counts(std::stol(argv[2]));
    } else if (mode == "longline" && argc == 3) {
        LongLine(argv[2]);
    } else {
        std::fprintf(stderr,
                     "usage: window_road engine|window INPUT OUTPUT [translate]\n"
                     "       window_road preview MEGABYTES\n"
                     "       window_road counts MEGABYTES\n"
                     "       window_road held INPUT PATTERN\n"
                     "       window_road cancel INPUT\n"
                     "       window_road longline INPUT\n");
        return 2;
    }
    return 0;
}
