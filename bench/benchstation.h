#pragma once

#include "core/config/appsettings.h"
#include "core/config/configdir.h"
#include "core/config/passwordprotector.h"

#include <QDir>
#include <QFile>
#include <QStringList>

namespace tarvic::bench {

// global.xml with the database values of `settings` (the password stored protected).
inline void writeGlobalXml(const ConfigDir &dir, const PasswordProtector &protector, const DatabaseSettings &settings)
{
    QDir().mkpath(dir.configFolder());
    QFile file(dir.globalFile());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write("<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<config><global/>"
                      "<database server=\"\" dbname=\"\" username=\"\" password=\"\" selectdb=\"\" accserver=\"\"/>"
                      "</config>\n") < 0)
        qFatal("cannot write global.xml");
    file.close();
    if (!writeDatabaseSettings(dir.globalFile(), settings, protector))
        qFatal("cannot write the database settings");
}

// A program directory whose global.xml selects the embedded database file `accserver`.
inline void writeBenchGlobalXml(const ConfigDir &dir, const PasswordProtector &protector, const QString &accserver)
{
    DatabaseSettings settings;
    settings.selectdb = QStringLiteral("access");
    settings.accserver = accserver;
    writeGlobalXml(dir, protector, settings);
}

// --rows N (default 1,000,000) and --dir DIR (kept for the next run; empty: a temporary folder).
struct BenchArguments {
    qint64 rows = 1000000;
    QString keepDir;

    static BenchArguments parse(const QStringList &args)
    {
        BenchArguments parsed;
        for (qsizetype i = 1; i + 1 < args.size(); ++i) {
            if (args[i] == QLatin1String("--rows"))
                parsed.rows = args[i + 1].toLongLong();
            else if (args[i] == QLatin1String("--dir"))
                parsed.keepDir = args[i + 1];
        }
        return parsed;
    }
};

} // namespace tarvic::bench
