#pragma once

#include "gui/common/filechooser.h"

#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QStringList>
#include <QWidget>

// What the settings dialogs' tests share: a control by its number, typing into a box, and the
// file choosers answered.
namespace tarvic::testing {

template <typename T = QWidget>
T *control(QObject &parent, const QString &id)
{
    T *found = parent.findChild<T *>(id);
    if (!found)
        qFatal("no control %s", qPrintable(id));
    return found;
}

// Typed as an input method commits Chinese text: the box counts as edited by the operator.
inline void typeInto(QWidget &parent, const QString &id, const QString &text)
{
    auto *edit = control<QLineEdit>(parent, id);
    edit->clear();
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QCoreApplication::sendEvent(edit, &commit);
}

// Answers the choosers with a prepared path and remembers what was asked.
class FakeFileChooser : public FileChooser {
public:
    QString chooseFolder(QWidget *, const QString &title, const QString &) override
    {
        asked.append(title);
        return answer;
    }
    QString chooseDatabaseFile(QWidget *, const QString &startPath) override
    {
        asked.append(startPath);
        return answer;
    }
    QString answer; // empty: the operator cancelled
    QStringList asked;
};

} // namespace tarvic::testing
