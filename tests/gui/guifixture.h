/*
 * Lets window tests run without real prompts, programs, browser or database. A test prepares the
 * answers in the fakes, lets the code under test call them, then reads what they recorded.
 * StationDir writes the configuration and bundles the fakes into the services a window takes;
 * article calls go through a real ArticleService to a FakeBackend, which passes them on to the
 * test's FakeDatabase. The fakes are held by pointer or reference, so they must outlive whatever
 * uses them. The database is also reached from the service's thread, hence its mutex, atomics and
 * semaphores.
 */
#pragma once

#include "core/store/articleservice.h"
#include "gui/results/browseropener.h"
#include "core/config/gbk.h"
#include "core/platform/processcontrol.h"
#include "gui/results/resultlistpage.h"
#include "gui/common/stationservices.h"
#include "gui/mainwindow/userprompts.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QSemaphore>
#include <QStringList>
#include <QTemporaryDir>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

// Stand-ins for the outside world of the main window, and a program directory to run in.
namespace tarvic::testing {

using namespace Qt::Literals::StringLiterals;

class FakePrompts : public UserPrompts {
public:
    bool question(QWidget *, const QString &text) override
    {
        questions.append(text);
        // Answers are used up in order: with {true, false} the first question gets Yes, the second
        // No, and a third No again because the list is empty.
        return answers.isEmpty() ? false : answers.takeFirst();
    }
    void information(QWidget *, const QString &text) override { messages.append(text); }
    // The dialog is never executed, so nothing blocks. The callback can fill in its widgets and
    // return the result code; without a callback the dialog counts as cancelled.
    int runModal(QDialog &dialog) override
    {
        dialogs.append(dialog.objectName());
        return onDialog ? onDialog(dialog) : int(QDialog::Rejected);
    }

    QList<bool> answers; // answers to the next questions, Yes = true; No once they run out
    QStringList questions;
    QStringList messages;
    QStringList dialogs;
    std::function<int(QDialog &)> onDialog;
};

class FakeProcesses : public ProcessControl {
public:
    bool startProgram(const QString &name) override
    {
        // Recorded before the outcome is known, so failed starts appear in the list too, in order
        // with the end calls.
        calls.append(u"start " + name);
        return !missing.contains(name) && !failing.contains(name);
    }
    void endProgram(const QString &name) override { calls.append(u"end " + name); }
    QString findProgram(const QString &name) const override
    {
        return missing.contains(name) ? QString() : u"/programs/"_s + name;
    }
    QStringList searchFolders(const QString &) const override { return {u"/programs"_s, u"/usr/bin"_s}; }
    QStringList calls;
    QStringList missing; // not found
    QStringList failing; // found, but they do not start
};

class FakeBrowser : public BrowserOpener {
public:
    bool open(const QString &address) override
    {
        opened.append(address);
        return true;
    }
    bool openLocalFile(const QString &path) override
    {
        opened.append(path);
        return true;
    }
    // Web addresses and local paths share this list, which keeps their common order.
    QStringList opened;
};

// The database behind the window's article service: answers and records on the service's thread.
class FakeDatabase {
public:
    DatabaseStatus status()
    {
        return opens ? DatabaseStatus{true, false, unread, {}} : DatabaseStatus{false, false, 0, u"no database"_s};
    }
    StoreStatus deleteRowsOf(const QStringList &names)
    {
        // Waits before taking the mutex, so a held delete does not block the other calls. Each
        // release lets one delete through; clearing holdDeletes does not wake one that already
        // waits. The open state is read after the wait, so a test can make a held delete fail.
        if (holdDeletes)
            deletesReleased.acquire();
        if (!opens)
            return StoreStatus::failure(failure);
        QMutexLocker lock(&mutex);
        deleted += names;
        return StoreStatus::success();
    }
    StoreStatus markRead(const ArticleKeys &keys)
    {
        QMutexLocker lock(&mutex);
        // Unlike the row deletion above, this records the keys even while the database is closed,
        // and only then answers failure.
        markedRead += keys.urls;
        markedReadIds += keys.ids;
        ++markReadCalls;
        return outcome();
    }
    StoreStatus insertArticleText(const ArticleText &text)
    {
        if (holdTexts)
            textsReleased.acquire();
        if (!opens)
            return StoreStatus::failure(failure);
        QMutexLocker lock(&mutex);
        articleTexts.append(text);
        return StoreStatus::success();
    }

    ArticleList list(const ArticleQuery &query)
    {
        QMutexLocker lock(&mutex);
        queries.append(query);
        // The rows and the unread count are returned whatever the query asks for, and even with a
        // failure. Recorded deletions do not shorten them; a test changes the rows itself.
        return {opens, opens ? QString() : failure, listRows, scopeUnread};
    }
    ScopeCounts counts(const QString &)
    {
        QMutexLocker lock(&mutex);
        return {opens, opens ? QString() : failure, scopeUnread, scopeTotal};
    }
    StoreStatus deleteArticles(ArticleDeletion which)
    {
        QMutexLocker lock(&mutex);
        deletions.append(which);
        return outcome();
    }
    // Called with the mutex already held, so it must not lock: QMutex is not recursive by default.
    StoreStatus outcome() const { return opens ? StoreStatus::success() : StoreStatus::failure(failure); }

    // Atomic because a test may flip it while the service's thread reads it outside the mutex.
    std::atomic<bool> opens = true;
    // What every verb answers while the database does not open.
    const QString failure = QStringLiteral("no database");
    std::atomic<int> unread = 7;
    // What every list answers, newest first, and the counts of every scope.
    ArticleRows listRows;
    int scopeUnread = 0;
    int scopeTotal = 0;
    QList<ArticleQuery> queries;
    QList<ArticleDeletion> deletions;
    // While set, a delete waits for a release of deletesReleased.
    std::atomic<bool> holdDeletes = false;
    QSemaphore deletesReleased;
    // The same for the stores of article texts.
    std::atomic<bool> holdTexts = false;
    QSemaphore textsReleased;
    // Guards the records and the prepared lists. It is public so that a test can lock it when
    // touching them while the service is working.
    QMutex mutex;
    QStringList deleted;
    QStringList markedRead;
    QList<qint64> markedReadIds;
    int markReadCalls = 0;
    QList<ArticleText> articleTexts;
};

class FakeBackend : public ArticleBackend {
public:
    explicit FakeBackend(FakeDatabase &database) : m_database(database) {}
    DatabaseStatus status() override { return m_database.status(); }
    ArticleList list(const ArticleQuery &query) override { return m_database.list(query); }
    ScopeCounts counts(const QString &scope) override { return m_database.counts(scope); }
    StoreStatus markRead(const ArticleKeys &keys) override { return m_database.markRead(keys); }
    StoreStatus deleteArticles(ArticleDeletion which) override { return m_database.deleteArticles(which); }
    StoreStatus deleteRowsOf(const QStringList &names) override { return m_database.deleteRowsOf(names); }
    StoreStatus insertArticleText(const ArticleText &text) override { return m_database.insertArticleText(text); }

private:
    // The state lives in the database, not here, so the test can still reach it after the service
    // has taken ownership of the backend.
    FakeDatabase &m_database;
};

// The article service of the window over a fake database.
inline std::unique_ptr<ArticleService> fakeArticleService(FakeDatabase &database)
{
    // The capture refers to the caller's database, not to a copy, and each backend made by the
    // factory shares it.
    return std::make_unique<ArticleService>([&database] { return std::make_unique<FakeBackend>(database); });
}

// The addresses a result page shows, top row first.
inline QStringList urlsOf(ResultListPage &page)
{
    QStringList urls;
    for (int row = 0; row < page.model().rowCount(); ++row)
        urls.append(page.model().row(row).url);
    return urls;
}

// A program directory with a config folder; files are written as the station's are, declared
// GB2312 and encoded in the Chinese code page.
class StationDir {
public:
    // Opening a file for writing does not create its folder, so the config folder is made first.
    StationDir() { QDir(m_dir.path()).mkpath(u"config"_s); }

    // Ends in a slash, so relative names can be appended directly.
    QString programDir() const { return m_dir.path() + u'/'; }
    QString configFile(const QString &name) const { return programDir() + u"config/" + name; }

    void writeConfig(const QString &name, const QString &body) const
    {
        QFile file(configFile(name));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            qFatal("cannot write the fixture");
        // The declaration is added here, so a body passed in must not bring its own. Reading the
        // file back returns it together with the body.
        file.write("<?xml version=\"1.0\" encoding=\"GB2312\"?>\n");
        file.write(gbk::encode(body));
    }
    QString readConfig(const QString &name) const
    {
        QFile file(configFile(name));
        // A file that cannot be opened reads as a null string, the same to isEmpty() as an empty
        // file.
        return file.open(QIODevice::ReadOnly) ? gbk::decode(file.readAll()) : QString();
    }

    void writeDefaults(bool showResult = true) const
    {
        writeConfig(u"global.xml"_s, u"<config><global show_result=\""_s + (showResult ? u"true"_s : u"false"_s)
                        + u"\" savehtml=\"false\"/><database selectdb=\"access\" accserver=\"data/t.db\"/>"
                          u"<getimg get=\"false\"/><usekeyword value=\"false\"/></config>"_s);
        writeConfig(u"auto.xml"_s, u"<config><auto value=\"false\"/><check value=\"false\"/></config>"_s);
        writeConfig(u"editor.xml"_s, u"<config><editor name=\"责任编辑：甲\"/><editor name=\"责任编辑：乙\"/></config>"_s);
        // A small tree with three pages that carry an address, two at node1 and one deeper at
        // node2, plus a group without children. Only the first page has a last time, an editor and
        // a weight, so the others exercise absent attributes.
        writeConfig(u"task.xml"_s,
                    u"<config name=\"所有监控页面\">"
                    u"<node0 name=\"新闻\" data=\"no\">"
                    u"<node1 name=\"国内\" data=\"yes\" value=\"http://a.example/\" lasttime=\"24-01-01 00:00:00\" cycle=\"30\" editor=\"责任编辑：甲\" weight=\"5\" area=\"true\" str_area=\"模板\" keyword=\"true\"/>"
                    u"<node1 name=\"国际\" data=\"yes\" value=\"http://b.example/\" cycle=\"10\" area=\"false\" keyword=\"false\"/>"
                    u"<node1 name=\"地方\" data=\"no\"><node2 name=\"北京\" data=\"yes\" value=\"http://c.example/\" keyword=\"false\"/></node1>"
                    u"</node0>"
                    u"<node0 name=\"空类\" data=\"no\"/>"
                    u"</config>"_s);
    }

    StationServices services(FakePrompts &prompts, FakeProcesses &processes, FakeBrowser &browser,
                             FakeDatabase &database) const
    {
        // The returned bundle carries only a raw pointer, so the service is kept here. Each call
        // adds another service, and earlier ones live on until this object is destroyed; it must
        // therefore outlive the window, and the database must outlive it.
        m_services.push_back(fakeArticleService(database));
        StationServices s{ConfigDir(programDir()), PasswordProtector(programDir() + u"key/user.key"_s), &prompts,
                          &processes, &browser, m_services.back().get(), {}, u"测试站"_s, {}};
        s.engineOptions.workerCount = 2;
        // No pause between links and just two workers keep test runs short.
        s.engineOptions.linkPause = std::chrono::milliseconds(0);
        return s;
    }

private:
    QTemporaryDir m_dir;
    // Mutable because services() is const. Holding pointers keeps addresses already given out
    // valid when the vector grows. Declared after the directory, the services are destroyed before
    // the folder is removed.
    mutable std::vector<std::unique_ptr<ArticleService>> m_services;
};

} // namespace tarvic::testing
