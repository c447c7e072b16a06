#pragma once

#include "cxtreectrl.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace tarvic {

class UserPrompts;

// "添加监测页" / "修改监控页": the fields of one monitored page.
class CAddPageDialog : public QDialog {
    Q_OBJECT

public:
    enum class Mode { Add, Modify };
    // siblings: the children of the parent category; edited: the item changed in modify mode
    // (its own entry is not a duplicate); editors: the names of editor.xml in file order.
    CAddPageDialog(Mode mode, const TaskNode &current, ChildEntries siblings, const QTreeWidgetItem *edited,
                   const QStringList &editors, UserPrompts &prompts, QWidget *parent = nullptr);

    // The record built on 确定.
    const TaskNode &page() const { return m_result; }
    void accept() override;

    QLineEdit *nameEdit() const { return m_name; }
    QLineEdit *addressEdit() const { return m_address; }
    QCheckBox *cycleCheck() const { return m_useCycle; }
    QComboBox *cycleCombo() const { return m_cycle; }
    QCheckBox *keywordCheck() const { return m_keyword; }
    QCheckBox *editorCheck() const { return m_useEditor; }
    QComboBox *editorCombo() const { return m_editor; }
    QCheckBox *noTemplateCheck() const { return m_noTemplate; }
    QPlainTextEdit *templateEdit() const { return m_template; }
    // The offer of the feeds an HTML page announces: entry 0 keeps the page, each other entry
    // takes a feed. Hidden until the page named in the address announces one.
    QComboBox *feedChoice() const { return m_feedChoice; }

private:
    void load(const TaskNode &node);
    // Looks beside the window for what the address is (a feed, or a page announcing feeds).
    void lookForFeeds();
    void takeFeedChoice(int index);

    Mode m_mode;
    ChildEntries m_siblings;
    const QTreeWidgetItem *m_edited;
    UserPrompts &m_prompts;
    TaskNode m_result;

    QLineEdit *m_name = nullptr;
    QLineEdit *m_address = nullptr;
    QCheckBox *m_useCycle = nullptr;
    QComboBox *m_cycle = nullptr;
    QCheckBox *m_keyword = nullptr;
    QCheckBox *m_useEditor = nullptr;
    QComboBox *m_editor = nullptr;
    QCheckBox *m_noTemplate = nullptr;
    QPlainTextEdit *m_template = nullptr;
    QCheckBox *m_useWeight = nullptr;
    QComboBox *m_weight = nullptr;
    QLabel *m_feedOffer = nullptr;
    QComboBox *m_feedChoice = nullptr;
    QString m_lookedAt; // the address last looked at for feeds
    QString m_offeringPage; // the page whose feeds are offered
    QString m_feedAddress; // the address that is a feed, as found or taken; empty when none
};

} // namespace tarvic
