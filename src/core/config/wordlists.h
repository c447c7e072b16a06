#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The operator's word lists: keyword.xml, editor.xml and replace.xml, each a `config` element
// holding entry elements in the order they were added. Every call reads or writes the file at
// that moment; nothing is cached. A missing file, or one without its `config` element, reads as
// an empty list, and adding to it fails: the program never creates these files.
namespace tarvic {

struct KeywordEntry {
    QString name;
    QString weight; // the operator's free text, stored and shown only
};

struct ReplaceRule {
    QString name; // the text to replace
    QString replname; // its replacement; empty removes the text
};

// The stored editor name is this prefix followed by what the operator typed.
inline constexpr QStringView kEditorPrefix = u"责任编辑：";

// Entries in file order.
QList<KeywordEntry> readKeywords(const QString &keywordFile);
QStringList readKeywordNames(const QString &keywordFile); // what the link filter uses
QStringList readEditors(const QString &editorFile); // stored names, prefix included
QList<ReplaceRule> readReplaceRules(const QString &replaceFile);

// Append one entry after the last child of `config` and write the file back. False when the file
// or its `config` element is missing or the write failed ("保存配置文件失败，请重试！").
// The add dialogs refuse an empty name before calling these.
[[nodiscard]] bool addKeyword(const QString &keywordFile, const QString &name, const QString &weight);
[[nodiscard]] bool addEditor(const QString &editorFile, const QString &typedName); // stores kEditorPrefix + typedName
[[nodiscard]] bool addReplaceRule(const QString &replaceFile, const QString &name, const QString &replname);

// Remove every entry whose name equals `name` exactly and write the file back, also when
// nothing matched. The result is how many entries went: 0 when none matched, or when the file
// could not be read or written (then nothing was removed from it).
int removeKeywords(const QString &keywordFile, const QString &name);
int removeEditors(const QString &editorFile, const QString &storedName);
int removeReplaceRules(const QString &replaceFile, const QString &name);

} // namespace tarvic
