#pragma once

#include <QString>

class QWidget;

namespace tarvic {

// The console's Yes/No questions, behind a seam so tests can answer them.
class QuestionBox {
public:
    virtual ~QuestionBox() = default;
    // True for Yes.
    virtual bool askYesNo(QWidget *parent, const QString &question) = 0;
};

// A modal message box captioned with the program's name.
class MessageQuestionBox : public QuestionBox {
public:
    bool askYesNo(QWidget *parent, const QString &question) override;
};

} // namespace tarvic
