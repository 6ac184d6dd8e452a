#include "app/session_end.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QSessionManager>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "app/settings.h"
#include "app/startup.h"
#include "tests/support/settings_fixture.h"

namespace plaitrex {
namespace {

// At a logout the session manager asks for the user's data: the window saves its settings
// once, as on Exit, and the program's event loop ends with 0.
class SessionEndTest : public test::SettingsFixture {};

TEST_F(SessionEndTest, TheSessionManagersRequestSavesOnceAndEnds) {
    int unloads = 0;
    QObject::connect(window.get(), &frmPlaitrex::Unload, [&] {
        ++unloads;
        Form_Unload(*window, store, platform);
    });
    Form_Load(*window, platform, store);
    window->txtMultiLines->setText("7");
    EndSignals endSignals;
    EndSessionWhenAsked(*window, endSignals);
    window->show();
    QSessionManager* manager = qApp->findChild<QSessionManager*>();
    ASSERT_TRUE(manager);
    QTimer::singleShot(0, [&] { emit qApp->commitDataRequest(*manager); });
    QTimer::singleShot(5000, [] { QCoreApplication::exit(1); });  // the request ended nothing
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_EQ(unloads, 1);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(Stored("txtMultiLines"), "7");
}

// A logout during a join cancels it: the output is left as it was, and the program saves and
// ends as ever.
TEST_F(SessionEndTest, TheRequestDuringAJoinCancelsItAndEnds) {
    QObject::connect(window.get(), &frmPlaitrex::Unload,
                     [&] { Form_Unload(*window, store, platform); });
    Form_Load(*window, platform, store);
    std::ofstream(dir / "big.txt") << std::string(8u << 20, 'x') << "\r\n";
    std::ofstream(dir / "out.txt") << "the user's own";
    window->OpenInputFile(Path("big.txt"));
    while (window->Runs().Running()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    window->txtOutputFileName->setText(Path("out.txt"));
    window->txtMultiLines->setText("7");
    // The join is held until the window cancels it: only the request can end it.
    window->Runs().SetGate([](CancelFlag cancel) {
        while (!cancel->load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    EndSignals endSignals;
    EndSessionWhenAsked(*window, endSignals);
    window->show();
    QSessionManager* manager = qApp->findChild<QSessionManager*>();
    ASSERT_TRUE(manager);
    QTimer::singleShot(0, [&] {
        window->cmdStartPlaitrex->click();
        ASSERT_TRUE(window->Runs().Running());
        emit qApp->commitDataRequest(*manager);
    });
    QTimer::singleShot(5000, [] { QCoreApplication::exit(1); });  // the request ended nothing
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_FALSE(window->Runs().Running());
    std::ifstream out(dir / "out.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(out), {}), "the user's own");
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_NE(entry.path().filename().string()[0], '.')
            << entry.path();  // no file left half made
    EXPECT_EQ(Stored("txtMultiLines"), "7");
}

// A hangup ignored when the program started (nohup) stays ignored: the window stays, and
// a SIGTERM still closes it as ever.
TEST_F(SessionEndTest, AnIgnoredHangupStaysIgnored) {
    int unloads = 0;
    QObject::connect(window.get(), &frmPlaitrex::Unload, [&] { ++unloads; });
    struct sigaction ignore {
    }, before{};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGHUP, &ignore, &before);
    {
        EndSignals endSignals;
        EndSessionWhenAsked(*window, endSignals);
        window->show();
        ::raise(SIGHUP);
        QTest::qWait(200);
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(unloads, 0);
        ::raise(SIGTERM);
        EXPECT_TRUE(QTest::qWaitFor([&] { return unloads == 1; }));
    }
    ::sigaction(SIGHUP, &before, nullptr);
}

}  // namespace
}  // namespace plaitrex
