#pragma once

#include "gui/common/stationservices.h"

#include <memory>

namespace tarvic {

class ArticleService;
class CvornDlg;

// The desktop program from the main window's start to the program's end. The end has one place
// and one order, each part stopped before what it still uses: the window's timers, tray and
// background builders, the station's tick and engine (its workers told to stop, fetches in
// progress aborted, then joined, the store writer's connection closed with them), and last the
// article service, whose connection closes on its own thread.
class DesktopSession {
public:
    // The window is handed articles as its article service.
    DesktopSession(StationServices services, std::unique_ptr<ArticleService> articles);
    ~DesktopSession();

    // The window's start-up sequence, then the window shown. Whichever way out the operator
    // takes, the window's end quits the event loop.
    void start();
    // Runs the event loop until it quits, then ends everything in order; the loop's exit code.
    int exec();
    // What exec does after the event loop; once.
    void end();

    // Null once the session has ended.
    CvornDlg *window() const { return m_window.get(); }

private:
    std::unique_ptr<ArticleService> m_articles;
    std::unique_ptr<CvornDlg> m_window;
};

} // namespace tarvic
