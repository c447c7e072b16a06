/*
 * Builds a program folder that a test can run the real code on. The constructor writes the
 * switches and empty replace and keyword lists, and the setters write whole files anew, so an
 * earlier content of the same file is lost. The code under test reaches the folder through
 * configDir() and protector(), and rows() reads back what was stored through a connection of its
 * own. The folder goes with the Station, so jobs using its paths must have ended by then.
 */
#pragma once

#include "core/config/configdir.h"
#include "core/config/gbk.h"
#include "core/config/passwordprotector.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>

#include <map>

// A program directory in a temporary folder: config files on the embedded database.
namespace tarvic::testing {

inline void writeFile(const QString &path, const QByteArray &bytes)
{
    // QFile creates a missing file but not a missing folder.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A short write counts as failure too; qFatal ends the whole test program, since no test means
    // anything on a half-written fixture.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write the fixture %s", qPrintable(path));
}

inline void writeConfigXml(const QString &path, const QString &body)
{
    // The declared encoding and the bytes must agree: the body is encoded as GBK, of which GB2312
    // is a subset.
    writeFile(path, "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n" + gbk::encode(body));
}

class Station {
public:
    Station()
    {
        if (!m_dir.isValid())
            qFatal("no temporary folder");
        setSwitches(false, false);
        writeConfigXml(configDir().replaceFile(), QStringLiteral("<config></config>"));
        writeConfigXml(configDir().keywordFile(), QStringLiteral("<config></config>"));
    }

    QString path() const { return m_dir.path() + u'/'; }
    ConfigDir configDir() const { return ConfigDir(path()); }
    PasswordProtector protector() const { return PasswordProtector(path() + QStringLiteral("key/user.key")); }
    QString databaseFile() const { return path() + QStringLiteral("data/station.db"); }

    void setSwitches(bool showResult, bool useKeyword)
    {
        // SQLite creates the database file on first use, but not its folder.
        QDir().mkpath(path() + QStringLiteral("data"));
        const auto on = [](bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); };
        // The relative accserver path names the same file as databaseFile(); change both together,
        // or rows() looks at another database.
        writeConfigXml(configDir().globalFile(),
                       QStringLiteral("<config><global show_result=\"%1\" savehtml=\"false\"/>"
                                      "<usekeyword value=\"%2\"/>"
                                      "<database server=\"\" dbname=\"\" username=\"\" password=\"\" "
                                      "selectdb=\"access\" accserver=\"data/station.db\"/></config>")
                           .arg(on(showResult), on(useKeyword)));
    }
    void setTaskFile(const QString &inner)
    {
        writeConfigXml(configDir().taskFile(), QStringLiteral("<config name=\"所有监控页面\">") + inner + QStringLiteral("</config>"));
    }
    void setReplaceRules(const QString &inner)
    {
        writeConfigXml(configDir().replaceFile(), QStringLiteral("<config>") + inner + QStringLiteral("</config>"));
    }

    // Every row of `contents`, column name -> text, in insertion order.
    QList<std::map<QString, QString>> rows(const QString &where = {}) const
    {
        // The list also stays empty when the database can't be opened or has no contents table
        // yet. `where` goes into the statement as it stands, so it needs its own WHERE keyword.
        QList<std::map<QString, QString>> result;
        {
            // The inner block ends the connection and query objects before removeDatabase(), which
            // warns about a connection still in use.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
            db.setDatabaseName(databaseFile());
            if (db.open()) {
                QSqlQuery query(db);
                if (query.exec(QStringLiteral("SELECT * FROM contents ") + where + QStringLiteral(" ORDER BY id"))) {
                    while (query.next()) {
                        std::map<QString, QString> row;
                        const QSqlRecord record = query.record();
                        for (int i = 0; i < record.count(); ++i)
                            row[record.fieldName(i)] = query.value(i).toString();
                        result.append(row);
                    }
                }
            }
        }
        QSqlDatabase::removeDatabase(QStringLiteral("check"));
        return result;
    }

private:
    QTemporaryDir m_dir;
};

} // namespace tarvic::testing
