/*
 * Builds the exchange folder's path and the repost command's bytes.
 */
#include "articleexchange.h"

#include "core/config/gbk.h"


using namespace Qt::Literals::StringLiterals;

namespace tarvic {

// "/opt/x" and "/opt/x/" both give "/opt/x/temp/".
ArticleExchangeFiles::ArticleExchangeFiles(const QString &programDir)
    : m_folder(programDir.endsWith(u'/') ? programDir + u"temp/"_s : programDir + u"/temp/"_s)
{
}

QByteArray repostCommand(QStringView url)
{
    const QString command = u"{url}"_s + url + u"{pic}xxx"_s;
    return gbk::encode(command);
}

} // namespace tarvic
