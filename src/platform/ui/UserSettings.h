#pragma once

#include <QSettings>
#include <QString>
#include <memory>

namespace ui {

// The user's own settings (the platform's per-user location), where the
// program keeps what a user arranged: layout, last filter, folders.
std::unique_ptr<QSettings> userSettings();
// Tests point them at a file of their own ("" = back to the default). A
// program other than Ordalya itself (tests, benchmarks) that chose no file
// gets a throw-away file in the temporary folder.
void setUserSettingsFile(const QString &path);

} // namespace ui
