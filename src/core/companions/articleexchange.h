#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

namespace tarvic {

// The files the article viewer passes to its companion programs. They live in the exchange folder
// temp/ of the program directory, which the installation creates; the station never creates it,
// so a station without it reports the failed write instead of leaving files elsewhere.
class ArticleExchangeFiles {
public:
    explicit ArticleExchangeFiles(const QString &programDir);

    const QString &folder() const { return m_folder; }
    // The article address for the text extractor.
    QString addressFile() const { return m_folder + u"nei.txt"; }
    // The text the extractor writes back.
    QString textFile() const { return m_folder + u"body.txt"; }
    // The one-key repost command.
    QString repostFile() const { return m_folder + u"one.dat"; }

private:
    QString m_folder;
};

// The name the one-key repost program is started by.
inline constexpr QStringView kRepostProgram = u"yjzz";

// The bytes of the repost command for an address: "{url}", the address, "{pic}" and "xxx" run
// together, in the Chinese code page, without a line break.
QByteArray repostCommand(QStringView url);

} // namespace tarvic
