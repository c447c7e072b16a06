#pragma once

#include "articlecommands.h"
#include "gui/common/stationservices.h"

#include <QObject>

class QTabWidget;
class QWidget;

namespace tarvic {

class CSearchListDlg;
class CViewListDlg;
class ResultListPage;
class ResultRowCommands;
class zhengwenframe;

// The pages right of the tree (1074): 实时预览, 检索结果 and 正文查看, the row commands of the two
// lists, and which list the read marks and the tool buttons act on (StationState's
// activeResultPage): the list shown last, or none while a view command brought the text forward.
class ResultTabs : public QObject {
    Q_OBJECT

public:
    enum class Tab { Preview = 0, SearchResults = 1, ArticleText = 2 };

    // The text frame views, exports and reposts through `textCommands`.
    ResultTabs(QWidget *parent, const StationServices &services, StationState &state,
               const ArticleCommands &textCommands);

    QTabWidget *widget() const { return m_tabs; }
    CViewListDlg *previewPage() const { return m_previewPage; }
    CSearchListDlg *searchPage() const { return m_searchPage; }
    zhengwenframe *textFrame() const { return m_textFrame; }

    void select(Tab tab);
    // After a view command: the text page in front, export and repost idle.
    void bringTextPageForward();
    // The list the read marks act on: the preview while it was the last shown, else the results.
    ResultListPage *activeListPage() const;
    // The window became active again: the list in front is the one in use.
    void reselectListInFront();
    void setCommands(const ArticleCommands &commands);

private:
    void shown(int index);

    StationState &m_state;
    QTabWidget *m_tabs = nullptr;
    CViewListDlg *m_previewPage = nullptr;
    CSearchListDlg *m_searchPage = nullptr;
    zhengwenframe *m_textFrame = nullptr;
    ResultRowCommands *m_previewCommands = nullptr;
    ResultRowCommands *m_searchCommands = nullptr;
};

} // namespace tarvic
