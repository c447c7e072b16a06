#pragma once

#include <QList>
#include <QString>

namespace tarvic {

struct TemplateEntry {
    QString name;
    QString path;
    friend bool operator==(const TemplateEntry &, const TemplateEntry &) = default;
};

// The catalogue of document templates, config/moban.xml: `template` elements with a display name
// and the path of the template file, which always lies in the template folder of the program
// directory. The file is delivered with the station and never created here; every call reads it
// afresh, since nothing is cached between dialogs.
class TemplateCatalogue {
public:
    enum class AddResult { Added, NameTaken, NameRefused, NotSaved };

    TemplateCatalogue(QString catalogueFile, QString programDir);

    // The entries in file order; empty when the file is missing or malformed.
    QList<TemplateEntry> entries() const;
    // The path of the entry of that name (exact comparison; with several the last wins), empty
    // when there is none.
    QString pathOf(const QString &name) const;

    // Appends an entry whose path is the template folder + name + ".dot" and saves the catalogue.
    // The name must be new and must name a file inside the template folder.
    AddResult add(const QString &name) const;
    // Removes every entry of that name, saving after each; the template files stay on disk.
    // False when a save failed.
    bool removeAll(const QString &name) const;

    QString templateFolder() const { return m_programDir + u"template/"; }
    QString templatePathFor(const QString &name) const;

    // True when the name, made into a file name, stays inside the template folder and is one
    // every file system takes: no path separator, no "..", no leading dot, none of the characters
    // Windows refuses, no control character, not empty.
    static bool isSafeName(const QString &name);

private:
    QString m_file;
    QString m_programDir;
};

} // namespace tarvic
