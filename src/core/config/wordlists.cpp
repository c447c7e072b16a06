/*
 * Reads, extends and prunes the operator's word lists, which are flat runs of same-named elements
 * under the root of a settings file. The public functions choose the tag and attribute names and
 * leave the file work to forEachEntry, appendEntry and removeEntries. Each of these opens its own
 * SettingsFile, so a change reaches later calls only through the saved file.
 */
#include "wordlists.h"

#include "settingsfile.h"

#include <initializer_list>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace tarvic {
namespace {

constexpr QStringView kKeywordTag = u"keyword";
constexpr QStringView kEditorTag = u"editor";
constexpr QStringView kReplaceTag = u"replace";

// Calls visit(element) for every entry element of the list, in file order.
template <typename Visit>
void forEachEntry(const QString &path, QStringView tag, Visit &&visit)
{
    SettingsFile file(path);
    // A null root gives a null first child, so visit is not called at all. The visitor must not
    // remove the entry, because the loop asks it for its successor afterwards.
    for (XmlNode entry = file.root().firstChildElement(tag); !entry.isNull(); entry = entry.nextSiblingElement(tag))
        visit(entry);
}

bool appendEntry(const QString &path, QStringView tag,
                 std::initializer_list<std::pair<QStringView, QStringView>> attributes)
{
    SettingsFile file(path);
    // Stops before the tree is touched, so nothing is saved over a file that was not loaded.
    if (!file.isLoaded())
        return false;
    XmlNode entry = file.root().appendChildElement(tag);
    for (const auto &[attribute, value] : attributes)
        entry.setAttribute(attribute, value);
    return file.save();
}

int removeEntries(const QString &path, QStringView tag, const QString &name)
{
    SettingsFile file(path);
    if (!file.isLoaded())
        return 0;
    int removed = 0;
    XmlNode entry = file.root().firstChildElement(tag);
    while (!entry.isNull()) {
        // The successor is fetched first because remove frees the node and nulls the handle.
        XmlNode next = entry.nextSiblingElement(tag);
        // The comparison is case-sensitive and the scan goes on after a match: with entries a, b,
        // a, removing a counts 2.
        if (entry.attribute(u"name") == name) {
            entry.remove();
            ++removed;
        }
        entry = next;
    }
    // After a failed save the nodes are gone from the tree in memory only, so the count is
    // reported as 0.
    return file.save() ? removed : 0;
}

} // namespace

QList<KeywordEntry> readKeywords(const QString &keywordFile)
{
    QList<KeywordEntry> entries;
    forEachEntry(keywordFile, kKeywordTag, [&entries](const XmlNode &entry) {
        entries.append({entry.attribute(u"name"), entry.attribute(u"weight")});
    });
    return entries;
}

QStringList readKeywordNames(const QString &keywordFile)
{
    QStringList names;
    forEachEntry(keywordFile, kKeywordTag, [&names](const XmlNode &entry) { names.append(entry.attribute(u"name")); });
    return names;
}

QStringList readEditors(const QString &editorFile)
{
    QStringList names;
    forEachEntry(editorFile, kEditorTag, [&names](const XmlNode &entry) { names.append(entry.attribute(u"name")); });
    return names;
}

QList<ReplaceRule> readReplaceRules(const QString &replaceFile)
{
    QList<ReplaceRule> rules;
    forEachEntry(replaceFile, kReplaceTag, [&rules](const XmlNode &entry) {
        rules.append({entry.attribute(u"name"), entry.attribute(u"replname")});
    });
    return rules;
}

bool addKeyword(const QString &keywordFile, const QString &name, const QString &weight)
{
    return appendEntry(keywordFile, kKeywordTag, {{u"name", name}, {u"weight", weight}});
}

bool addEditor(const QString &editorFile, const QString &typedName)
{
    // Callers pass the bare name; the prefix is added here unconditionally.
    const QString stored = kEditorPrefix + typedName;
    return appendEntry(editorFile, kEditorTag, {{u"name", stored}});
}

bool addReplaceRule(const QString &replaceFile, const QString &name, const QString &replname)
{
    return appendEntry(replaceFile, kReplaceTag, {{u"name", name}, {u"replname", replname}});
}

int removeKeywords(const QString &keywordFile, const QString &name)
{
    return removeEntries(keywordFile, kKeywordTag, name);
}

int removeEditors(const QString &editorFile, const QString &storedName)
{
    // No prefix is added here, so the caller passes the name as readEditors returned it.
    return removeEntries(editorFile, kEditorTag, storedName);
}

int removeReplaceRules(const QString &replaceFile, const QString &name)
{
    return removeEntries(replaceFile, kReplaceTag, name);
}

} // namespace tarvic
