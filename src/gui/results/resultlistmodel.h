#pragma once

#include "core/store/articlerow.h"
#include "core/alerts/keywordmatcher.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QList>

#include <functional>

namespace tarvic {

// The rows of one result list: the articles with their ids and read state, and each row's tick.
// New rows go to the top, so the newest article is row 0. With reprints merged, the rows of one
// story are one row (the story's earliest listed row, where the story's first listed row stood),
// which opens onto every row of the story the table holds.
class ResultListModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { Title = 0, ReadMark = 1, SourceOrTime = 2, TaskName = 3, Url = 4, Editor = 5, Reprints = 6,
                  ColumnCount = 7 };
    // The third column: the site (live preview) or the time (search results).
    enum class Third { Source, Time };
    enum Role {
        IdRole = Qt::UserRole + 1, // qint64, 0 for a row not read from the table
        UrlRole,
        ReadRole, // bool
        EditorRole,
        AlertWeightRole, // int, 0 for a row that is not an alert
        AlertKeywordsRole, // QStringList, the keywords of keyword.xml the title contains
        StoryRole, // qint64, the story's first row; 0 when not known
        StoryRowsRole, // qint64, the rows of the story in the table; 0 when not known
        StoryPlaceRole, // int, a StoryPlace
    };
    // Where a row stands among the rows of its story while reprints are merged.
    enum class StoryPlace { Alone, Head, Member };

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
    // Matches the rows already listed again, after keyword.xml changed; the rows whose alert
    // changed are drawn again.
    void refreshAlerts();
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

    // One row per story (合并转载) or every listed row; ticks and read marks stay with their rows.
    void setMergeReprints(bool merge);
    bool mergesReprints() const { return m_merge; }
    StoryPlace storyPlace(int row) const { return m_rows.at(row).place; }
    // A merged story's row that can open: its story has rows besides it.
    bool canExpand(int row) const;
    bool isExpanded(int row) const { return m_rows.at(row).expanded; }
    // Opens a merged story onto its rows (`storyRows`, as the table holds them, the first stored
    // first), shown under it; nothing when the row is no longer that story's merged row.
    void expandStory(int row, const ArticleRows &storyRows);
    void collapseStory(int row);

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
        StoryPlace place = StoryPlace::Alone;
        bool expanded = false;
    };
    // The rows shown, from m_listed: one per story when merged.
    void rebuild();
    // The ticks of the rows shown onto the listed rows, before the rows are shown another way.
    void keepTicks();
    QString reprintsText(const Entry &entry) const;

    QList<Entry> m_listed; // every listed row, in list order
    QList<Entry> m_rows;
    bool m_merge = false;
    std::function<KeywordMatcher()> m_alertMatcher;
    QString m_thirdCaption;
    Third m_third;
};

// "√已读", the read column's text of a read row.
QString readMarkText();

} // namespace tarvic
