/*
 * Hands web addresses and local files to the desktop, letting only http and https addresses
 * through the web route.
 */
#include "browseropener.h"

#include "gui/common/guilog.h"

#include <QDesktopServices>
#include <QUrl>

namespace tarvic {

bool DesktopBrowserOpener::open(const QString &address)
{
    // A bare host name gets http added here, so the scheme is checked afterwards.
    const QUrl url = QUrl::fromUserInput(address);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"http" && scheme != u"https")) {
        qCWarning(lcGui) << "not a web address, not opened:" << address;
        return false;
    }
    return QDesktopServices::openUrl(url);
}

bool DesktopBrowserOpener::openLocalFile(const QString &path)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

} // namespace tarvic
