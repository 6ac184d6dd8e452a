#include "app/settings_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace plaitrex {

QSettings& SettingsStore::Store(const QString& application) {
    if (!settings_ || settings_->applicationName() != application) {
        settings_ = std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                                application, application);
    }
    return *settings_;
}

QString SettingsStore::ReadSetting(const QString& application, const QString& section,
                                   const QString& key, const QString& defaultValue) {
    const QVariant value = Store(application).value(section + "/" + key);
    // A value that is not plain text (a hand-edited "a, b" reads as a list) counts as missing.
    if (value.typeId() != QMetaType::QString) return defaultValue;
    return value.toString();
}

void SettingsStore::WriteSetting(const QString& application, const QString& section,
                                 const QString& key, const QString& value) {
    Store(application).setValue(section + "/" + key, value);
}

bool SettingsStore::Save(const QString& application, QString& error) {
    QSettings& settings = Store(application);
    settings.sync();
    if (settings.status() == QSettings::NoError) return true;
    error = "cannot write the settings to " + settings.fileName();
    // QSettings keeps the system's reason to itself: asked again the way it writes.
    const QFileInfo file(settings.fileName());
    QFile probe(file.absoluteFilePath());
    if (!QDir().mkpath(file.absolutePath())) {
        error += ": the folder " + file.absolutePath() + " cannot be made";
    } else if (!probe.open(QIODevice::ReadWrite | QIODevice::Append)) {
        error += ": " + probe.errorString();
    }
    return false;
}

}  // namespace plaitrex
