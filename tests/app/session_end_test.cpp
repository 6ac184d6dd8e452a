#include "app/session_end.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QSessionManager>
#include <QTimer>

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

}  // namespace
}  // namespace plaitrex
