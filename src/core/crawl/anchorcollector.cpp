#include "anchorcollector.h"

namespace tarvic::html {
namespace {

bool isSpace(char16_t c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// Characters libxml2 drops from text content (IS_CHAR fails): C0 controls other than tab, line
// feed and carriage return, and U+FFFE/U+FFFF. Surrogate halves come in pairs here.
bool isDroppedFromText(char16_t c)
{
    return c < 0x20 ? !(c == '\t' || c == '\n' || c == '\r') : c >= 0xFFFE;
}

// Appends run to text as a browser shows it: each stretch of white space one blank, none first.
void appendCollapsed(QString &text, bool &pendingSpace, QStringView run)
{
    const char16_t *p = run.utf16();
    const char16_t *end = p + run.size();
    while (p != end) {
        if (isDroppedFromText(*p)) {
            ++p;
            continue;
        }
        if (isSpace(*p)) {
            pendingSpace = true;
            ++p;
            continue;
        }
        const char16_t *word = p;
        while (p != end && !isSpace(*p) && !isDroppedFromText(*p))
            ++p;
        if (pendingSpace && !text.isEmpty())
            text.append(u' ');
        pendingSpace = false;
        text.append(QStringView(word, p));
    }
}

} // namespace

template <typename F>
void AnchorCollector::forShowingAnchors(F &&visit)
{
    const qsizetype hiddenFrom = hidden.empty() ? -1 : hidden.back();
    for (auto it = openAnchors.rbegin(); it != openAnchors.rend() && *it > hiddenFrom; ++it)
        visit(anchorAt(stack[size_t(*it)]));
}

void AnchorCollector::start(ElementRole role, bool hasHref, QString href)
{
    const qsizetype position = qsizetype(stack.size());
    qsizetype anchor = -1;
    if (role == ElementRole::Anchor && hasHref) {
        anchor = firstAnchor + qsizetype(anchors.size());
        anchors.push_back(Anchor{QString(), std::move(href)});
    } else if (role == ElementRole::LineBreak) {
        forShowingAnchors([](Anchor &a) { a.pendingSpace = true; });
        hidden.push_back(position);
    } else if (role == ElementRole::Hidden) {
        hidden.push_back(position);
    }
    stack.push_back(anchor);
    if (anchor >= 0)
        openAnchors.push_back(position);
}

void AnchorCollector::end()
{
    if (stack.empty())
        return;
    const qsizetype position = qsizetype(stack.size()) - 1;
    const qsizetype anchor = stack.back();
    stack.pop_back();
    if (!hidden.empty() && hidden.back() == position)
        hidden.pop_back();
    if (anchor >= 0) {
        openAnchors.pop_back();
        anchorAt(anchor).open = false;
        flushClosed();
    }
}

void AnchorCollector::text(QStringView run)
{
    forShowingAnchors([&](Anchor &a) { appendCollapsed(a.text, a.pendingSpace, run); });
}

void AnchorCollector::text(char32_t c)
{
    const char32_t units[1] = {c};
    const QString s = QString::fromUcs4(units, 1);
    text(QStringView(s));
}

void AnchorCollector::flushClosed()
{
    while (!anchors.empty() && !anchors.front().open) {
        done.append(ScannedAnchor{std::move(anchors.front().text), anchors.front().href.trimmed()});
        anchors.pop_front();
        ++firstAnchor;
    }
}

QList<ScannedAnchor> AnchorCollector::finish()
{
    // A page cut short leaves anchors open; they hold what was read so far.
    for (Anchor &a : anchors)
        done.append(ScannedAnchor{std::move(a.text), a.href.trimmed()});
    anchors.clear();
    return std::move(done);
}

} // namespace tarvic::html
