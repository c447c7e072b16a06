#pragma once

#include <QString>

namespace tarvic {

// Opens an article address in the operator's web browser.
class BrowserOpener {
public:
    virtual ~BrowserOpener() = default;
    // Opens a web address (http or https). False when the address is of another scheme (a
    // collected link may name a local file or another program's protocol) or when no browser
    // could be started.
    virtual bool open(const QString &address) = 0;
    // Opens a file of the program's own (the help page) with the desktop's handler for it.
    virtual bool openLocalFile(const QString &path) = 0;
};

// The desktop's default browser.
class DesktopBrowserOpener final : public BrowserOpener {
public:
    bool open(const QString &address) override;
    bool openLocalFile(const QString &path) override;
};

} // namespace tarvic
