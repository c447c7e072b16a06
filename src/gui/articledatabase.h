#pragma once

#include "configdir.h"
#include "passwordprotector.h"

#include <QString>
#include <QStringList>

namespace tarvic {

// What the window and its pages ask of the article database. Each call opens a store of its
// own, so any call may run on any thread; the check, the count and the delete run beside the
// window (runBesideWindow).
class ArticleDatabase {
public:
    virtual ~ArticleDatabase() = default;
    // A connection attempt.
    virtual bool check() = 0;
    // A connection attempt that also counts the unread rows of the whole table; -1 when the
    // database does not open.
    virtual int unreadTotal() = 0;
    // Removes the rows of each name (a task or category), in the given order, over one
    // connection. False, with nothing removed, when the database does not open.
    virtual bool deleteRowsOf(const QStringList &names) = 0;
    // Marks the rows of each address read, over one connection.
    virtual void markRead(const QStringList &urls) = 0;
    // Stores the text of one viewing of an article; false when it was not stored.
    virtual bool insertArticleText(const QString &url, const QString &title, const QString &text,
                                   const QString &time, const QString &editor) = 0;
};

class ContentStoreDatabase final : public ArticleDatabase {
public:
    ContentStoreDatabase(ConfigDir configDir, PasswordProtector protector);
    bool check() override;
    int unreadTotal() override;
    bool deleteRowsOf(const QStringList &names) override;
    void markRead(const QStringList &urls) override;
    bool insertArticleText(const QString &url, const QString &title, const QString &text, const QString &time,
                           const QString &editor) override;

private:
    ConfigDir m_configDir;
    PasswordProtector m_protector;
};

} // namespace tarvic
