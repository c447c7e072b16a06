/*
 * Works on the catalogue file directly: each query or change loads it into a SettingsFile and
 * walks its "template" elements, and a change then saves it. When the file cannot be loaded, the
 * queries come back empty and the changes report failure. Names are compared exactly, including
 * case.
 */
#include "templatecatalogue.h"

#include "core/config/configlog.h"
#include "core/config/settingsfile.h"

using namespace Qt::Literals::StringLiterals;

namespace tarvic {

namespace {

constexpr QStringView kTemplateElement = u"template";

} // namespace

TemplateCatalogue::TemplateCatalogue(QString catalogueFile, QString programDir)
    : m_file(std::move(catalogueFile)), m_programDir(std::move(programDir))
{
    // templateFolder appends "template/" to this member directly, so it has to end in a slash.
    if (!m_programDir.endsWith(u'/'))
        m_programDir += u'/';
}

QList<TemplateEntry> TemplateCatalogue::entries() const
{
    QList<TemplateEntry> result;
    SettingsFile file(m_file);
    if (!file.isLoaded()) {
        qCDebug(lcConfig) << "template catalogue not readable:" << m_file;
        return result;
    }
    for (XmlNode node = file.root().firstChildElement(kTemplateElement); !node.isNull();
         node = node.nextSiblingElement(kTemplateElement))
        result.append({node.attribute(u"name"), node.attribute(u"path")});
    return result;
}

QString TemplateCatalogue::pathOf(const QString &name) const
{
    QString path;
    // The loop has no early exit, because a later entry of the same name must replace an earlier
    // match.
    for (const TemplateEntry &entry : entries()) {
        if (entry.name == name)
            path = entry.path;
    }
    return path;
}

QString TemplateCatalogue::templatePathFor(const QString &name) const
{
    // Joins without checking the name. add calls isSafeName first; another caller with a name from
    // outside has to do the same.
    return templateFolder() + name + u".dot";
}

bool TemplateCatalogue::isSafeName(const QString &name)
{
    // The search for ".." covers the whole name, so "a..b" is refused as well as "x/../y".
    if (name.isEmpty() || name.startsWith(u'.') || name.contains(u".."))
        return false;
    static const QString refused = u"/\\:*?\"<>|"_s;
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || refused.contains(c))
            return false;
    }
    return true;
}

TemplateCatalogue::AddResult TemplateCatalogue::add(const QString &name) const
{
    // Checked before the file is touched, so a bad name gives NameRefused even when the catalogue
    // cannot be loaded.
    if (!isSafeName(name))
        return AddResult::NameRefused;
    SettingsFile file(m_file);
    if (!file.isLoaded())
        return AddResult::NotSaved;
    for (XmlNode node = file.root().firstChildElement(kTemplateElement); !node.isNull();
         node = node.nextSiblingElement(kTemplateElement)) {
        if (node.attribute(u"name") == name)
            return AddResult::NameTaken;
    }
    XmlNode entry = file.root().appendChildElement(kTemplateElement);
    entry.setAttribute(u"name", name);
    entry.setAttribute(u"path", templatePathFor(name));
    return file.save() ? AddResult::Added : AddResult::NotSaved;
}

bool TemplateCatalogue::removeAll(const QString &name) const
{
    SettingsFile file(m_file);
    if (!file.isLoaded())
        return false;
    // Stays true when no entry has the name, since then nothing needed saving.
    bool saved = true;
    XmlNode node = file.root().firstChildElement(kTemplateElement);
    while (!node.isNull()) {
        // Fetched before the node may be removed, because a node taken out of the document no
        // longer leads to its siblings.
        XmlNode following = node.nextSiblingElement(kTemplateElement);
        if (node.attribute(u"name") == name) {
            node.remove();
            // A failed save does not end the loop: later matches are still removed and saved, but
            // the result stays false even if one of those saves succeeds.
            if (!file.save()) {
                qCWarning(lcConfig) << "template catalogue not saved:" << m_file;
                saved = false;
            }
        }
        node = following;
    }
    return saved;
}

} // namespace tarvic
