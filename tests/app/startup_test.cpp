#include "app/startup.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QScreen>

#include "tests/support/settings_fixture.h"

namespace plaitrex {
namespace {

class StartupTest : public test::SettingsFixture {
protected:
    double Pixel() const { return 1440.0 / window->logicalDpiX(); }
};

// A first start: the defaults, the documents folder, and the fields in their starting state.
TEST_F(StartupTest, FirstStartWithAnEmptyStore) {
    Form_Load(*window, platform, store);
    EXPECT_NEAR(window->WindowTop(), 105, Pixel());
    EXPECT_NEAR(window->WindowLeft(), 105, Pixel());
    EXPECT_NEAR(window->WindowWidth(), 10000, Pixel());
    EXPECT_NEAR(window->WindowHeight(), 6500, Pixel());  // the stored 6000 is below the minimum
    EXPECT_EQ(window->txtMultiLines->text(), "2");
    EXPECT_EQ(window->chkSpacePad->Value(), 1);
    for (CheckBox* box : {window->chkMinWidth, window->chkAppendFile, window->chkTranTo,
                          window->chkTranSpace, window->chkUnixLF}) {
        EXPECT_EQ(box->Value(), 0) << box->text().toStdString();
    }
    EXPECT_EQ(window->txtMinWidth->text(), "128");
    EXPECT_EQ(window->txtTranChar->text(), "#");
    EXPECT_EQ(QDir::currentPath(), Path("Documents"));
    EXPECT_EQ(window->windowTitle(), "Plaitrex - " + Path("Documents"));
    EXPECT_EQ(dialog.InitDir, Path("Documents"));
    EXPECT_EQ(window->lstInputText->count(), 0);
    EXPECT_EQ(window->lstOutputText->count(), 0);
    EXPECT_FALSE(window->cmdStartPlaitrex->isEnabled());
    EXPECT_EQ(window->txtOutputFileName->text(), "OutputFileName");
    EXPECT_EQ(window->InputLength, 0);
    EXPECT_EQ(window->TotalLinesOut, 0);
    EXPECT_FALSE(window->PreviewBusy);
    for (QWidget* hidden : std::initializer_list<QWidget*>{
             window->txtMinWidth, window->lblTotalLinesOut, window->txtTotalLinesOut,
             window->chkTranSpace, window->txtTranChar, window->lblTranChar, window->pbTranSpace}) {
        EXPECT_TRUE(hidden->isHidden()) << hidden->metaObject()->className();
    }
    EXPECT_TRUE(platform.messages.empty());
}

// What an earlier run saved comes back as it was: texts as they stood, a grayed box grayed.
TEST_F(StartupTest, RestoresWhatWasStored) {
    QDir().mkpath(Path("work"));
    Store({{"Top", "300"},
           {"Left", "450"},
           {"Height", "7000"},
           {"Width", "12000"},
           {"txtMultiLines", "abc"},
           {"chkSpacePad", "0"},
           {"chkMinWidth", "2"},
           {"txtMinWidth", ""},
           {"chkAppendFile", "1"},
           {"chkTranTo", "1"},
           {"chkTranSpace", "0"},
           {"txtTranChar", "xyz"},
           {"Path", Path("work")}});
    Form_Load(*window, platform, store);
    EXPECT_NEAR(window->WindowTop(), 300, Pixel());
    EXPECT_NEAR(window->WindowLeft(), 450, Pixel());
    EXPECT_NEAR(window->WindowHeight(), 7000, Pixel());
    EXPECT_NEAR(window->WindowWidth(), 12000, Pixel());
    EXPECT_EQ(window->txtMultiLines->text(), "abc");
    EXPECT_EQ(window->chkSpacePad->Value(), 0);
    EXPECT_EQ(window->chkMinWidth->Value(), 2);
    EXPECT_EQ(window->txtMinWidth->text(), "");
    EXPECT_EQ(window->chkAppendFile->Value(), 1);
    EXPECT_EQ(window->txtTranChar->text(), "x");    // the field keeps one character
    EXPECT_FALSE(window->txtMinWidth->isHidden());  // grayed shows the width
    EXPECT_FALSE(window->txtTotalLinesOut->isHidden());
    EXPECT_FALSE(window->lblTotalLinesOut->isHidden());
    EXPECT_FALSE(window->chkTranSpace->isHidden());
    EXPECT_FALSE(window->txtTranChar->isHidden());
    EXPECT_EQ(QDir::currentPath(), Path("work"));
    EXPECT_EQ(window->windowTitle(), "Plaitrex - " + Path("work"));
}

// A value that does not convert, or that the window cannot take, gives that key's default.
TEST_F(StartupTest, StoredValuesThatDoNotConvertGiveTheDefaults) {
    Store({{"Top", "abc"},
           {"Left", ""},
           {"Width", "1e999"},
           {"chkSpacePad", "7"},
           {"chkMinWidth", "-1"},
           {"chkTranTo", "x"},
           {"chkAppendFile", "1.0"}});
    Form_Load(*window, platform, store);
    EXPECT_NEAR(window->WindowTop(), 105, Pixel());
    EXPECT_NEAR(window->WindowLeft(), 105, Pixel());
    EXPECT_NEAR(window->WindowWidth(), 10000, Pixel());
    EXPECT_EQ(window->chkSpacePad->Value(), 1);
    EXPECT_EQ(window->chkMinWidth->Value(), 0);
    EXPECT_EQ(window->chkTranTo->Value(), 0);
    EXPECT_EQ(window->chkAppendFile->Value(), 1);
}

// A placement that reads as a number but not a finite one gives the default placement.
TEST_F(StartupTest, StoredInfinitiesAndNaNsGiveTheDefaultPlacement) {
    for (const char* stored : {"inf", "-inf", "nan", "INF", "1e400"}) {
        Store({{"Top", stored}, {"Left", stored}, {"Height", stored}, {"Width", stored}});
        frmPlaitrex started(platform, dialog);
        Form_Load(started, platform, store);
        EXPECT_NEAR(started.WindowTop(), 105, Pixel()) << stored;
        EXPECT_NEAR(started.WindowLeft(), 105, Pixel()) << stored;
        EXPECT_NEAR(started.WindowWidth(), 10000, Pixel()) << stored;
        EXPECT_NEAR(started.WindowHeight(), 6500, Pixel()) << stored;
    }
}

// The line-end box comes back as it was left; a grayed box joins as a clear one, and a value
// the box cannot take leaves it clear.
TEST_F(StartupTest, RestoresTheLineEndBox) {
    const struct {
        const char* stored;
        int value;
        bool unixLF;
    } cases[] = {{"0", 0, false},   {"1", 1, true},  {"2", 2, false},
                 {"abc", 0, false}, {"3", 0, false}, {"", 0, false}};
    for (const auto& c : cases) {
        Store({{"chkUnixLF", c.stored}});
        frmPlaitrex started(platform, dialog);
        Form_Load(started, platform, store);
        EXPECT_EQ(started.chkUnixLF->Value(), c.value) << c.stored;
        EXPECT_EQ(started.ReadJoinOptions().UnixLF, c.unixLF) << c.stored;
    }
}

// A store that is not an INI file at all: every key takes its default.
TEST_F(StartupTest, AGarbledStoreGivesTheDefaults) {
    QDir().mkpath(Path("config/Plaitrex"));
    std::string garbage = "[Settings\nTop=\x01\x02\xFF\n=\n[[[\n\0\0\0Left";
    for (int i = 0; i < 300; ++i) garbage += static_cast<char>(i * 37);
    test::WriteFile(Path("config/Plaitrex/Plaitrex.ini").toStdString(), garbage);
    Form_Load(*window, platform, store);
    EXPECT_NEAR(window->WindowTop(), 105, Pixel());
    EXPECT_EQ(window->txtMultiLines->text(), "2");
    EXPECT_EQ(window->chkSpacePad->Value(), 1);
    EXPECT_EQ(QDir::currentPath(), Path("Documents"));
}

TEST_F(StartupTest, APlacementOffEveryScreenComesBackOntoTheScreen) {
    Store({{"Top", "-900000"}, {"Left", "900000"}});
    Form_Load(*window, platform, store);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_TRUE(screen.intersects(window->frameGeometry()));
    EXPECT_NEAR(window->WindowTop(), screen.top() * Pixel() + 105, Pixel());
    EXPECT_NEAR(window->WindowLeft(), screen.left() * Pixel() + 105, Pixel());
}

// A remembered folder that is gone: the startup carries on from the root.
TEST_F(StartupTest, ARemovedFolderFallsBackToTheRoot) {
    Store({{"Path", Path("gone")}});
    Form_Load(*window, platform, store);
    EXPECT_EQ(QDir::currentPath(), "/");
    EXPECT_EQ(window->windowTitle(), "Plaitrex - /");
    EXPECT_EQ(dialog.InitDir, "/");
    EXPECT_EQ(window->txtOutputFileName->text(), "OutputFileName");  // later steps still ran
    EXPECT_TRUE(platform.messages.empty());
}

// Without a documents folder the relative name is tried like any other folder.
TEST_F(StartupTest, NoDocumentsFolder) {
    platform.documentsFolder = "My Documents";
    QDir::setCurrent(Path(""));
    Form_Load(*window, platform, store);
    EXPECT_EQ(QDir::currentPath(), "/");
}

}  // namespace
}  // namespace plaitrex
