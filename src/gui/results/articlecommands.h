#pragma once

#include <QString>

class QWidget;

// The article or articles the next view, document or repost command works on. Several addresses
// are joined by "[.]" in row order, the form the document programs' command files carry.
struct ArticleSelection
{
    QString urls;
    QString title;
    QString editor;

    static QString urlSeparator() { return QStringLiteral("[.]"); }
};

// Reading an article's text inside the station (the article text frame).
class ArticleViewer
{
public:
    virtual ~ArticleViewer() = default;
    // True while an article's text is being fetched; a further view command is then refused.
    virtual bool isFetchingText() const = 0;
    // Opens a page for the article and brings the text frame forward.
    virtual void openArticle(const ArticleSelection &selection) = 0;
};

// Handing one article to the one-key repost program.
class ArticleReposter
{
public:
    virtual ~ArticleReposter() = default;
    virtual void repost(const QString &url, QWidget *parent) = 0;
};

// The modal document dialogs: process, export and append.
class DocumentDialogs
{
public:
    enum class Kind { Process, Export, Append };

    virtual ~DocumentDialogs() = default;
    // Runs the dialog for the selection; true when the operator confirmed it (OK), which is what
    // marks the articles of a batch read.
    virtual bool run(Kind kind, const ArticleSelection &selection, QWidget *parent) = 0;
};

// What the result pages and the main window's tool buttons reach the other article features
// through. A feature that is not there (null) leaves its commands disabled.
struct ArticleCommands
{
    ArticleViewer *viewer = nullptr;
    ArticleReposter *reposter = nullptr;
    DocumentDialogs *documents = nullptr;
};
