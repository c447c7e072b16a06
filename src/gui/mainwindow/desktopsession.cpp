#include "desktopsession.h"

#include "core/store/articleservice.h"
#include "gui/common/besidewindow.h"
#include "cvorndlg.h"
#include "gui/articles/zhengwenframe.h"

#include <QCoreApplication>

namespace tarvic {

DesktopSession::DesktopSession(StationServices services, std::unique_ptr<ArticleService> articles)
    : m_articles(std::move(articles))
{
    services.articles = m_articles.get();
    m_window = std::make_unique<CvornDlg>(std::move(services));
}

DesktopSession::~DesktopSession()
{
    end();
}

void DesktopSession::start()
{
    // The code the window ends with tells which way out was taken, not how the program did: a
    // window that ended is the program's normal end.
    QObject::connect(m_window.get(), &QDialog::finished, QCoreApplication::instance(),
                     [] { QCoreApplication::quit(); });
    m_window->initDialog();
    m_window->show();
}

int DesktopSession::exec()
{
    const int code = QCoreApplication::exec();
    end();
    return code;
}

void DesktopSession::end()
{
    if (!m_window)
        return;
    m_window->hide();
    // Timers, tray, title index and story builders, the crawl reports; the station's tick and
    // the engine told to stop.
    m_window->shutdown();
    // The engine joins its workers and scans, which end at their next step.
    m_window.reset();
    // Work the window started beside it ends with it (its answers have nowhere to go now), and
    // the pools' idle threads with them.
    besideWindowPool().waitForDone();
    extractionQueue().waitForDone();
    // Nothing asks the service any more.
    m_articles.reset();
}

} // namespace tarvic
