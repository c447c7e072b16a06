#pragma once

#include "filechooser.h"

#include <QStringList>

namespace tarvic::testing {

// Answers the choosers with a prepared path and remembers what was asked.
class FakeFileChooser : public FileChooser {
public:
    QString chooseFolder(QWidget *, const QString &title) override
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
