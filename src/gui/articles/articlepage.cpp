/*
 * Builds one article's page: a column of command buttons beside a read-only title and text. The
 * constructor makes the controls, enables each button by what its action needs and connects it;
 * clicks then go through small handlers to the document dialogs, the reposter or the browser. The
 * text starts as a placeholder until showText() replaces it. Positions are computed by hand in
 * layoutControls(), which runs at the end of construction and on each resize.
 */
#include "articlepage.h"

#include "gui/results/browseropener.h"
#include "gui/common/guilog.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace Qt::Literals::StringLiterals;

namespace tarvic {
namespace {

// The button column: a step of 32 with a height of 26 leaves a gap of 6 between buttons.
constexpr int kButtonLeft = 12;
constexpr int kButtonTop = 20;
constexpr int kButtonWidth = 76;
constexpr int kButtonHeight = 26;
constexpr int kButtonStep = 32;

QString unofferedShareTip()
{
    return u"此微博分享服务已停止或未设置分享地址（config/share.xml），按钮不可用"_s;
}

} // namespace

Browser::Browser(ArticleSelection article, ArticlePageActions actions, QWidget *parent)
    : QWidget(parent), m_article(std::move(article)), m_actions(std::move(actions))
{
    setObjectName(u"Browser"_s);

    // The group boxes are siblings of the controls drawn inside them, not their parents. They are
    // created first because Qt stacks later siblings on top.
    m_commandsGroup = new QGroupBox(u"操作"_s, this);
    m_commandsGroup->setObjectName(u"1095"_s);
    m_textGroup = new QGroupBox(u"正文"_s, this);
    m_textGroup->setObjectName(u"1096"_s);
    m_titleLabel = new QLabel(u"标题："_s, this);
    m_titleLabel->setObjectName(u"1099"_s);
    m_textLabel = new QLabel(u"正文："_s, this);
    m_textLabel->setObjectName(u"1100"_s);
    m_title = new QLineEdit(m_article.title, this);
    m_title->setObjectName(u"1069"_s);
    m_title->setReadOnly(true);
    m_title->setCursorPosition(0);
    m_text = new QPlainTextEdit(u"正在读取...."_s, this);
    m_text->setObjectName(u"1071"_s);
    m_text->setReadOnly(true);
    m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    QPushButton *process = addButton(u"1060", u"加工");
    QPushButton *exportButton = addButton(u"1004", u"导出");
    QPushButton *repostButton = addButton(u"1006", u"一键转载");
    QPushButton *append = addButton(u"1007", u"追加");
    QPushButton *sina = addButton(u"1001", u"转到新浪微博");
    QPushButton *tencent = addButton(u"1002", u"转到腾讯微博");
    QPushButton *browserButton = addButton(u"1003", u"用IE打开");

    for (QPushButton *documentButton : {process, exportButton, append})
        documentButton->setEnabled(m_actions.documents != nullptr);
    connect(process, &QPushButton::clicked, this, [this] { runDocumentDialog(DocumentDialogs::Kind::Process); });
    connect(exportButton, &QPushButton::clicked, this, [this] { runDocumentDialog(DocumentDialogs::Kind::Export); });
    connect(append, &QPushButton::clicked, this, [this] { runDocumentDialog(DocumentDialogs::Kind::Append); });

    repostButton->setEnabled(m_actions.reposter != nullptr);
    connect(repostButton, &QPushButton::clicked, this, &Browser::repost);

    browserButton->setEnabled(m_actions.browser != nullptr);
    connect(browserButton, &QPushButton::clicked, this, &Browser::openInBrowser);

    // A share button needs both a browser and an offered service, but the tooltip explains just
    // the second case.
    const auto offerShare = [this](QPushButton *button, const ShareService &service, auto addressOf) {
        const bool offered = m_actions.browser && service.isOffered();
        button->setEnabled(offered);
        if (!service.isOffered())
            button->setToolTip(unofferedShareTip());
        // addressOf is captured by value because offerShare's parameters are gone when the click
        // comes.
        connect(button, &QPushButton::clicked, this, [this, service, addressOf] {
            if (!m_article.urls.isEmpty())
                openAddress(addressOf(service, m_article.title, m_article.urls));
        });
    };
    offerShare(sina, m_actions.shares.sina, &sinaShareAddress);
    offerShare(tencent, m_actions.shares.tencent, &tencentShareAddress);

    layoutControls();
}

// The order of calls sets the order down the column, because layoutControls() walks m_buttons. The
// page owns the buttons as their parent; the list just points at them.
QPushButton *Browser::addButton(const char16_t *id, const char16_t *caption)
{
    auto *button = new QPushButton(QString::fromUtf16(caption), this);
    button->setObjectName(QString::fromUtf16(id));
    button->setAutoDefault(false);
    m_buttons.append(button);
    return button;
}

void Browser::showText(const QString &text)
{
    QString shown = text;
    shown.replace(u"\r\n"_s, u"\n"_s);
    m_text->setPlainText(shown);
}

// Before showText() has run, this returns the placeholder.
QString Browser::shownText() const
{
    return m_text->toPlainText();
}

void Browser::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutControls();
}

// Coordinates are the page's own, less the bottom band. At 600 by 400, h is 368: the text group
// spans x 100 to 600, and the text box spans x 150 to 590 and y 42 to 357, inside the group's
// bottom edge at 364.
void Browser::layoutControls()
{
    const int w = width();
    const int h = height() - kBottomBand;
    m_commandsGroup->setGeometry(5, 0, 90, h - 4);
    m_textGroup->setGeometry(100, 0, w - 100, h - 4);
    m_titleLabel->setGeometry(110, 18, 40, 15);
    m_textLabel->setGeometry(110, 40, 40, 15);
    m_title->setGeometry(150, 13, w - 160, 24);
    m_text->setGeometry(150, 42, w - 160, h - 53);
    int y = kButtonTop;
    // The tops run 20, 52, 84 and so on, to 212 for the seventh button.
    for (QPushButton *button : std::as_const(m_buttons)) {
        button->setGeometry(kButtonLeft, y, kButtonWidth, kButtonHeight);
        y += kButtonStep;
    }
}

// An article without an address leaves the button enabled, but the click does nothing.
void Browser::runDocumentDialog(DocumentDialogs::Kind kind)
{
    if (m_article.urls.isEmpty() || !m_actions.documents)
        return;
    m_actions.documents->run(kind, m_article, this);
}

void Browser::repost()
{
    if (m_article.urls.isEmpty() || !m_actions.reposter)
        return;
    m_actions.reposter->repost(m_article.urls, this);
}

void Browser::openInBrowser()
{
    if (!m_article.urls.isEmpty())
        openAddress(m_article.urls);
}

void Browser::openAddress(const QString &address)
{
    // A missing browser and a failed open end in the same log line.
    if (!m_actions.browser || !m_actions.browser->open(address))
        qCWarning(lcGui) << "no browser could open" << address;
}

} // namespace tarvic
