#pragma once

#include <QString>
#include <QTest>
#include <QWidget>

// With TARVIC_SCREENSHOT_DIR set, a test keeps a picture of a window as the operator sees it
// (scripts/screenshots.sh runs the tests so under a virtual X server for the operator's help).
namespace tarvic::testing {

// A window that is not shown (a modal dialog handed to the prompts, say) is shown for the
// picture, so that its layout has its real size, and hidden again.
inline void saveScreenshot(QWidget &window, const QString &name)
{
    const QString folder = qEnvironmentVariable("TARVIC_SCREENSHOT_DIR");
    if (folder.isEmpty())
        return;
    const bool wasVisible = window.isVisible();
    if (!wasVisible)
        window.show();
    (void)QTest::qWaitForWindowExposed(&window, 2000);
    QTest::qWait(100);
    const QString file = folder + QStringLiteral("/") + name + QStringLiteral(".png");
    if (!window.grab().save(file))
        qWarning("cannot save the screenshot %s", qPrintable(file));
    if (!wasVisible)
        window.hide();
}

} // namespace tarvic::testing
