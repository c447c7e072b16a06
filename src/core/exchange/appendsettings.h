#pragma once

#include <QString>

namespace tarvic {

// The settings the append dialog remembers in config/zhuijia.xml: the `lujing` element's source
// document (`values`) and whether a summary was asked for (`zhaiyao`).
struct AppendSettings {
    QString sourceDocument;
    // On unless the file says exactly "false", so a missing file or attribute means on.
    bool summary = true;
};

AppendSettings readAppendSettings(const QString &file);
// Sets both attributes of the existing `lujing` element and saves; false when the file or the
// element is missing or the file cannot be written (the element is never created here).
bool writeAppendSettings(const QString &file, const AppendSettings &settings);

} // namespace tarvic
