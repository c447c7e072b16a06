#pragma once

#include "gui/results/articlecommands.h"
#include "core/companions/sharelinks.h"

#include <QWidget>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace tarvic {

class BrowserOpener;

// What an article page's buttons reach. A null member leaves its buttons disabled.
struct ArticlePageActions {
    BrowserOpener *browser = nullptr;
    ArticleReposter *reposter = nullptr;
    DocumentDialogs *documents = nullptr;
    ShareSettings shares;
};

// One opened article in the article text frame: its title and text, and the buttons that hand it
// on (documents, repost, browser, microblog shares). The article is fixed for the page's life.
class Browser : public QWidget {
    Q_OBJECT

public:
    Browser(ArticleSelection article, ArticlePageActions actions, QWidget *parent = nullptr);

    const ArticleSelection &article() const { return m_article; }
    // Replaces "正在读取...." with the article's text (or the reason there is none).
    void showText(const QString &text);
    QString shownText() const;

    // Room left free below the page's controls for the frame's close-all button.
    static constexpr int kBottomBand = 32;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QPushButton *addButton(const char16_t *id, const char16_t *caption);
    void layoutControls();
    void runDocumentDialog(DocumentDialogs::Kind kind);
    void repost();
    void openInBrowser();
    void openAddress(const QString &address);

    ArticleSelection m_article;
    ArticlePageActions m_actions;

    QGroupBox *m_commandsGroup = nullptr; // 1095
    QGroupBox *m_textGroup = nullptr; // 1096
    QLabel *m_titleLabel = nullptr; // 1099
    QLineEdit *m_title = nullptr; // 1069
    QLabel *m_textLabel = nullptr; // 1100
    QPlainTextEdit *m_text = nullptr; // 1071
    QList<QPushButton *> m_buttons; // in the order they stand
};

} // namespace tarvic
