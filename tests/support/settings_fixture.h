// A fixture for tests that start and end the program: a settings store, a documents folder
// and a current folder of their own, all in a temporary folder, and the current folder put
// back afterwards.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QSettings>
#include <memory>

#include "app/settings_store.h"
#include "tests/support/scripted_platform.h"
#include "tests/support/temp_dir.h"
#include "ui/main_window.h"

namespace plaitrex::test {

class SettingsFixture : public ::testing::Test {
protected:
    SettingsFixture() {
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, Path("config"));
        QDir().mkpath(Path("Documents"));
        platform.documentsFolder = Path("Documents");
    }
    ~SettingsFixture() override { QDir::setCurrent(startFolder); }

    QString Path(const QString& name) const {
        return QString::fromStdString(dir / name.toStdString());
    }

    // Stores values the way an earlier run of the program would have.
    void Store(std::initializer_list<std::pair<const char*, QString>> values) {
        SettingsStore earlier;
        for (const auto& [key, value] : values)
            earlier.WriteSetting("Plaitrex", "Settings", key, value);
        QString error;
        ASSERT_TRUE(earlier.Save("Plaitrex", error));
    }

    QString Stored(const char* key) {
        return SettingsStore().ReadSetting("Plaitrex", "Settings", key, "(missing)");
    }

    const QString startFolder = QDir::currentPath();
    TempDir dir;
    ScriptedPlatform platform;
    ScriptedFileDialog dialog;
    SettingsStore store;
    std::unique_ptr<frmPlaitrex> window = std::make_unique<frmPlaitrex>(platform, dialog);
};

}  // namespace plaitrex::test
