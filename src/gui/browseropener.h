#pragma once

#include <QString>

namespace tarvic {

// Opens an article address in the operator's web browser.
class BrowserOpener {
public:
    virtual ~BrowserOpener() = default;
    // False when no browser could be started.
    virtual bool open(const QString &address) = 0;
};

// The desktop's default browser.
class DesktopBrowserOpener final : public BrowserOpener {
public:
    bool open(const QString &address) override;
};

} // namespace tarvic
