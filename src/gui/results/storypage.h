#pragma once

#include "core/store/articlerow.h"

#include <QAbstractTableModel>
#include <QDialog>

class QLabel;
class QTableView;

namespace tarvic {

class ArticleService;
class BrowserOpener;

// The rows of one story, the first stored first: when and where it was reprinted.
class StoryRowsModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { Time = 0, Site = 1, Page = 2, Title = 3, Url = 4, ColumnCount = 5 };

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void setRows(const ArticleRows &rows);
    const ArticleRow &row(int index) const { return m_rows.at(index); }
    QString text(int row, Column column) const;
    // The site a row was stored from: its befrom, else the host of its address.
    static QString siteOf(const ArticleRow &row);
    // The sites the story reached, each once.
    int siteCount() const;

private:
    ArticleRows m_rows;
};

// "转载情况": how far one story spread, read through the article service.
class StoryPage : public QDialog {
    Q_OBJECT

public:
    StoryPage(ArticleService &articles, BrowserOpener &browser, QWidget *parent = nullptr);

    // Reads the rows of the story and shows them; a newer story replaces one still being read.
    void showStory(qint64 story, const QString &title);
    qint64 story() const { return m_story; }
    StoryRowsModel &model() { return m_model; }
    QString summary() const;

signals:
    // The story's rows are on the page (0 when the database did not answer).
    void storyShown(int rows);

private:
    ArticleService &m_articles;
    BrowserOpener &m_browser;
    StoryRowsModel m_model;
    QLabel *m_summary = nullptr;
    QTableView *m_list = nullptr;
    qint64 m_story = 0;
};

} // namespace tarvic
