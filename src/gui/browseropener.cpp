/*
 * Lets QUrl complete a missing scheme, then passes valid addresses to the desktop.
 */
#include "browseropener.h"

#include <QDesktopServices>
#include <QUrl>

namespace tarvic {

bool DesktopBrowserOpener::open(const QString &address)
{
    const QUrl url = QUrl::fromUserInput(address);
    return url.isValid() && QDesktopServices::openUrl(url);
}

} // namespace tarvic
