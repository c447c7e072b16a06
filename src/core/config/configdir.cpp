/*
 * Builds configuration paths by plain concatenation, relying on the trailing separator that the
 * constructor puts on the program directory.
 */
#include "configdir.h"

#include <QDir>

namespace tarvic {

ConfigDir::ConfigDir(const QString &programDir) : m_programDir(programDir)
{
    if (!m_programDir.endsWith(u'/'))
        m_programDir += u'/';
}

ConfigDir ConfigDir::fromWorkingDirectory()
{
    return ConfigDir(QDir::currentPath());
}

QString ConfigDir::configFile(QStringView fileName) const
{
    return configFolder() + fileName;
}

} // namespace tarvic
