#pragma once

#include <QString>

#include <utility>

class QDialog;
class QWidget;

namespace tarvic {

// Every message box and modal dialog of the desktop program goes through here, so that tests
// can answer them instead of a person.
class UserPrompts {
public:
    virtual ~UserPrompts() = default;
    // A Yes/No question; true for Yes.
    virtual bool question(QWidget *parent, const QString &text) = 0;
    // A message with an OK button.
    virtual void information(QWidget *parent, const QString &text) = 0;
    // Runs the dialog modally and gives its result (QDialog::Accepted or Rejected).
    virtual int runModal(QDialog &dialog) = 0;
};

// The real boxes, captioned with the product title.
class WidgetUserPrompts final : public UserPrompts {
public:
    explicit WidgetUserPrompts(QString caption) : m_caption(std::move(caption)) {}
    bool question(QWidget *parent, const QString &text) override;
    void information(QWidget *parent, const QString &text) override;
    int runModal(QDialog &dialog) override;

private:
    QString m_caption;
};

} // namespace tarvic
