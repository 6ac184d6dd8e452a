// The per-user store of text settings, addressed by application, section and key.
#pragma once

#include <QSettings>
#include <QString>
#include <memory>

namespace plaitrex {

// Every application has an INI file of its own under the user's configuration folder.
class SettingsStore {
public:
    virtual ~SettingsStore() = default;

    // The stored value, or defaultValue for a key never written. An empty value stays empty.
    virtual QString ReadSetting(const QString& application, const QString& section,
                                const QString& key, const QString& defaultValue);

    // Stores the value, creating the application, section and key as needed.
    virtual void WriteSetting(const QString& application, const QString& section,
                              const QString& key, const QString& value);

    // Writes what was stored to disk; false, with the reason in error, when it cannot.
    bool Save(const QString& application, QString& error);

private:
    QSettings& Store(const QString& application);

    std::unique_ptr<QSettings> settings_;
};

}  // namespace plaitrex
