#pragma once

#include "articlerow.h"
#include "keywordmatcher.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QList>

#include <functional>

namespace tarvic {

// The rows of one result list: the articles with their ids and read state, and each row's tick.
// New rows go to the top, so the newest article is row 0.
class ResultListModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { Title = 0, ReadMark = 1, SourceOrTime = 2, TaskName = 3, Url = 4, Editor = 5, ColumnCount = 6 };
    // The third column: the site (live preview) or the time (search results).
    enum class Third { Source, Time };
    enum Role {
        IdRole = Qt::UserRole + 1, // qint64, 0 for a row not read from the table
        UrlRole,
        ReadRole, // bool
        EditorRole,
        AlertWeightRole, // int, 0 for a row that is not an alert
        AlertKeywordsRole, // QStringList, the keywords of keyword.xml the title contains
    };

    ResultListModel(QString thirdCaption, Third third, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Where the rows' alerts come from: called once per load of rows (never per paint), so a
    // change of keyword.xml shows in the rows loaded after it. Without it no row is an alert.
    void setAlertMatcher(std::function<KeywordMatcher()> matcher) { m_alertMatcher = std::move(matcher); }
    // The background of an alert row: one colour for weights 1-2, a stronger one from 3.
    static QColor alertColour(int weight);
    // The tooltip line naming the keywords found, for an alert.
    static QString alertToolTip(const AlertMatch &alert);
    static constexpr int kStrongAlertWeight = 3;
    const AlertMatch &alert(int row) const { return m_rows.at(row).alert; }

    void insertAtTop(const ArticleRow &row);
    // The rows of a list, in the order given; ticks cleared.
    void setRows(const ArticleRows &rows);
    void clear();

    const ArticleRow &row(int index) const { return m_rows.at(index).row; }
    QString text(int row, Column column) const;
    bool isTicked(int row) const { return m_rows.at(row).ticked; }
    void setTicked(int row, bool ticked);
    void tickAll();
    void invertTicks();
    void setRead(int row);

private:
    struct Entry {
        ArticleRow row;
        bool ticked = false;
        AlertMatch alert;
    };
    QList<Entry> m_rows;
    std::function<KeywordMatcher()> m_alertMatcher;
    QString m_thirdCaption;
    Third m_third;
};

// "√已读", the read column's text of a read row.
QString readMarkText();

} // namespace tarvic
