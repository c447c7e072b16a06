/*
 * Opens one XML settings file and steps forward through the children of its document element,
 * remembering the last one found.
 */
#include "settingsfile.h"

namespace tarvic {

// The read error is declared before the document, so it already exists when load fills it.
SettingsFile::SettingsFile(const QString &path, QStringView rootName)
    : m_path(path), m_document(XmlDocument::load(path, &m_readError))
{
    const XmlNode root = m_document.documentElement();
    if (root.name() == rootName)
        m_root = root;
}

XmlNode SettingsFile::next(QStringView elementName)
{
    const XmlNode found = m_lastFound.isNull() ? m_root.firstChildElement(elementName)
                                               : m_lastFound.nextSiblingElement(elementName);
    if (!found.isNull())
        m_lastFound = found;
    return found;
}

bool SettingsFile::save() const
{
    return isLoaded() && m_document.save(m_path);
}

} // namespace tarvic
