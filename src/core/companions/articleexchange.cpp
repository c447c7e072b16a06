#include "articleexchange.h"

#include "gbk.h"

#include <QSaveFile>

using namespace Qt::Literals::StringLiterals;

namespace tarvic {

ArticleExchangeFiles::ArticleExchangeFiles(const QString &programDir)
    : m_folder(programDir.endsWith(u'/') ? programDir + u"temp/"_s : programDir + u"/temp/"_s)
{
}

QByteArray repostCommand(QStringView url)
{
    const QString command = u"{url}"_s + url + u"{pic}xxx"_s;
    return gbk::encode(command);
}

bool writeExchangeFile(const QString &path, const QByteArray &bytes, QString *error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace tarvic
