#pragma once

#include "articlecommands.h"

#include <QObject>
#include <QString>

class QMenu;

namespace tarvic {

class ResultListPage;
class UserPrompts;

// The context menu of a result list page and what its commands do with the rows: the
// highlighted row for the single-row commands, the ticked rows for the batches. Viewing a text
// marks its row read, a confirmed batch marks its ticked rows read; a single export, processing,
// append or repost marks nothing. A command whose feature is not there is shown disabled.
class ResultRowCommands : public QObject {
    Q_OBJECT

public:
    // The preview page and the search page differ only in the id of their batch export.
    ResultRowCommands(ResultListPage &page, ArticleCommands commands, UserPrompts &prompts,
                      QString batchExportId, QObject *parent = nullptr);

    void fillMenu(QMenu &menu);
    void setCommands(const ArticleCommands &commands) { m_commands = commands; }

    void viewText();
    void runDocumentDialog(DocumentDialogs::Kind kind);
    void runBatchDialog(DocumentDialogs::Kind kind);
    void repost();

    static QString busyText() { return QStringLiteral("正在读取....请稍后！"); }

signals:
    // An article's text page was opened: the window brings the text frame forward.
    void articleOpened();

private:
    ResultListPage &m_page;
    ArticleCommands m_commands;
    UserPrompts &m_prompts;
    QString m_batchExportId;
};

} // namespace tarvic
