#include "htmlanchorscanner.h"

#include "anchorcollector.h"
#include "htmlelementrules.h"

#include <libxml/HTMLparser.h>

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The scanner walks the page the way htmlParseDocument (libxml2 2.9.14, HTMLparser.c) does, one
// function here per function there, and keeps the parser's element stack (nameTab) so that
// start tags, end tags and text change it exactly as they would in the parser. The events the
// parser would send go to an AnchorCollector, which holds the same rules as the SAX reader.
// Positions are UTF-16 units; the parser's UTF-8 positions only show where a text chunk of
// HTML_PARSER_BIG_BUFFER_SIZE bytes ends, and that is counted in bytes below.

namespace tarvic::html {
namespace {

constexpr int NoElement = -2; // the parser's ctxt->name when the stack is empty
constexpr int NameLimit = 100; // HTML_PARSER_BUFFER_SIZE: htmlParseHTMLName stops there
constexpr int TextChunkBytes = 1000; // HTML_PARSER_BIG_BUFFER_SIZE
constexpr size_t LongestEntityName = 8; // "thetasym", the longest name in html40EntitiesTable

bool isBlank(char16_t c) // IS_BLANK_CH
{
    return c == 0x20 || c == 0x9 || c == 0xA || c == 0xD;
}

bool isAsciiLetter(char16_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isAsciiDigit(char16_t c)
{
    return c >= '0' && c <= '9';
}

// IS_CHAR for a character reference's value.
bool isXmlChar(char32_t c)
{
    if (c < 0x20)
        return c == 0x9 || c == 0xA || c == 0xD;
    return c <= 0xD7FF || (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// The bytes a character of text takes in the parser's UTF-8 buffer; 0 when it drops it.
int utf8Bytes(char16_t c)
{
    if (c < 0x20)
        return (c == '\t' || c == '\n' || c == '\r') ? 1 : 0;
    if (c < 0x80)
        return 1;
    if (c < 0x800)
        return 2;
    if (c >= 0xD800 && c <= 0xDFFF)
        return 2; // half of a pair's four
    return c >= 0xFFFE ? 0 : 3;
}

// htmlParseHTMLName's characters after the first.
bool isHtmlNameChar(char16_t c)
{
    return isAsciiLetter(c) || isAsciiDigit(c) || c == ':' || c == '-' || c == '_' || c == '.';
}

// htmlParseName's ASCII characters (its fast path) after the first.
bool isAsciiNameChar(char16_t c)
{
    return isAsciiLetter(c) || isAsciiDigit(c) || c == '_' || c == '-' || c == ':' || c == '.';
}

// The first of c1 or c2 in [from, end), or end; QStringView::indexOf does the search in blocks.
const char16_t *findEither(const char16_t *from, const char16_t *end, char16_t c1, char16_t c2)
{
    const QStringView rest(from, end);
    const qsizetype first = rest.indexOf(QChar(c1));
    const qsizetype stop = first < 0 ? rest.size() : first;
    const qsizetype second = rest.first(stop).indexOf(QChar(c2));
    return from + (second < 0 ? stop : second);
}

const char16_t *find(const char16_t *from, const char16_t *end, char16_t c)
{
    const qsizetype at = QStringView(from, end).indexOf(QChar(c));
    return at < 0 ? end : from + at;
}

// The local name the SAX reader looks at: "o:p" is a "p", ":p" and "o:1" stay as they are.
QStringView localName(QStringView name)
{
    if (name.isEmpty() || name.front() == u':')
        return name;
    const qsizetype colon = name.indexOf(u':');
    if (colon < 0 || colon + 1 >= name.size())
        return name;
    const char16_t next = name[colon + 1].unicode();
    return ((next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z') || next == '_') ? name.mid(colon + 1) : name;
}

ElementRole roleOf(QStringView name)
{
    const QStringView local = localName(name);
    if (local == u"a")
        return ElementRole::Anchor;
    if (local == u"br")
        return ElementRole::LineBreak;
    if (local == u"script" || local == u"style")
        return ElementRole::Hidden;
    return ElementRole::Other;
}

struct KnownIds {
    int a = knownElementId(u"a");
    int br = knownElementId(u"br");
    int html = knownElementId(u"html");
    int head = knownElementId(u"head");
    int body = knownElementId(u"body");
    int p = knownElementId(u"p");
    int script = knownElementId(u"script");
    int style = knownElementId(u"style");
    int meta = knownElementId(u"meta");
    int link = knownElementId(u"link");
    int title = knownElementId(u"title");
    int base = knownElementId(u"base");
    int noframes = knownElementId(u"noframes");
    int frame = knownElementId(u"frame");
    int frameset = knownElementId(u"frameset");
};

const KnownIds &ids()
{
    static const KnownIds known;
    return known;
}

// Element names as small numbers: the tables' elements by their id, the others numbered from
// KnownElementLimit as the page brings them.
class ElementNames {
public:
    int intern(QStringView lowerName)
    {
        const int known = find(lowerName);
        if (known != UnknownElement)
            return known;
        const int id = KnownElementLimit + int(roles.size());
        unknown.emplace(std::u16string(key(lowerName)), id);
        roles.push_back(roleOf(lowerName));
        return id;
    }
    // The id of a name already seen, or UnknownElement: an end tag cannot close anything else.
    int find(QStringView lowerName) const
    {
        const int known = knownElementId(lowerName);
        if (known != UnknownElement || unknown.empty())
            return known;
        const auto it = unknown.find(key(lowerName));
        return it == unknown.end() ? UnknownElement : it->second;
    }
    ElementRole role(int id) const
    {
        if (id >= KnownElementLimit)
            return roles[size_t(id - KnownElementLimit)];
        if (id == ids().a)
            return ElementRole::Anchor;
        if (id == ids().br)
            return ElementRole::LineBreak;
        if (id == ids().script || id == ids().style)
            return ElementRole::Hidden;
        return ElementRole::Other;
    }

private:
    static std::u16string_view key(QStringView name)
    {
        return std::u16string_view(reinterpret_cast<const char16_t *>(name.utf16()), size_t(name.size()));
    }
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::u16string_view name) const { return std::hash<std::u16string_view>()(name); }
    };
    std::unordered_map<std::u16string, int, Hash, std::equal_to<>> unknown;
    std::vector<ElementRole> roles;
};

class Scanner {
public:
    explicit Scanner(QStringView html)
        : s(html.utf16()), n(html.size()), rules(elementRules()), id(ids())
    {
    }

    std::optional<QList<ScannedAnchor>> run(const char **fallbackReason);

private:
    // Input, as the parser's CUR and NXT(i): 0 past the end.
    char16_t at(qsizetype i) const { return i < n ? s[i] : 0; }
    char16_t cur() const { return at(pos); }
    char16_t next(qsizetype k) const { return at(pos + k); }
    bool atEnd() const { return pos >= n; }
    bool lookingAt(const char16_t *literal) const;
    bool lookingAtCaseless(const char *upper) const;
    void giveUp(const char *reason)
    {
        if (!fallback)
            fallback = reason;
    }

    // The element stack (nameTab) and its events.
    int top() const { return stack.empty() ? NoElement : stack.back(); }
    void push(int element, bool hasHref = false, QString href = {});
    void pop();
    void closeAll();
    void autoClose(int newElement);
    void checkImplied(int newElement);
    void checkParagraph();
    bool inStack(int element) const;

    void skipBlanks();
    void skipPastTagEnd();
    QStringView readHtmlName();
    QStringView readAsciiName(bool *complex);
    int nameOfStartTag();

    void parseProlog();
    void parseContent();
    bool parseEndTag();
    void parseElement();
    void parseAttributes(bool wantHref, bool *hasHref, QString *href);
    QStringView readAttributeValue(bool *present);
    void parseScript();
    void parseComment();
    void parsePI();
    void parseDocType();
    void skipLiteral();
    char32_t readReference();
    void parseReference();
    char32_t parseCharRef();
    bool parseNamedEntity(char32_t *value);
    void parseCharData();
    QString decodeAttribute(QStringView raw);

    const char16_t *s;
    qsizetype n;
    qsizetype pos = 0;
    const ElementRules &rules;
    const KnownIds &id;
    ElementNames names;
    std::vector<int> stack;
    int htmlSeen = 1; // ctxt->html: 3 once a head was pushed, 10 once a body was
    int discarded = 0; // ctxt->depth: misplaced html/head/body start tags not yet ended
    char16_t nameBuffer[NameLimit];
    AnchorCollector anchors;
    const char *fallback = nullptr;
};

bool Scanner::lookingAt(const char16_t *literal) const
{
    for (qsizetype i = 0; literal[i]; ++i) {
        if (at(pos + i) != literal[i])
            return false;
    }
    return true;
}

// UPP(i) comparisons: ASCII upper-casing only.
bool Scanner::lookingAtCaseless(const char *upper) const
{
    for (qsizetype i = 0; upper[i]; ++i) {
        char16_t c = at(pos + i);
        if (c >= 'a' && c <= 'z')
            c -= 0x20;
        if (c != char16_t(upper[i]))
            return false;
    }
    return true;
}

void Scanner::push(int element, bool hasHref, QString href)
{
    // htmlnamePush remembers that a head and a body were seen, for htmlCheckImplied.
    if (element == id.head && htmlSeen < 3)
        htmlSeen = 3;
    if (element == id.body && htmlSeen < 10)
        htmlSeen = 10;
    stack.push_back(element);
    anchors.start(names.role(element), hasHref, std::move(href));
}

void Scanner::pop()
{
    stack.pop_back();
    anchors.end();
}

// htmlAutoCloseOnEnd.
void Scanner::closeAll()
{
    while (!stack.empty())
        pop();
}

// htmlAutoClose: only the top of the stack is looked at, again after each close.
void Scanner::autoClose(int newElement)
{
    while (!stack.empty() && rules.startCloses(newElement, stack.back()))
        pop();
}

bool Scanner::inStack(int element) const
{
    for (int open : stack) {
        if (open == element)
            return true;
    }
    return false;
}

// htmlCheckImplied: the html, head and body elements a page leaves out.
void Scanner::checkImplied(int newElement)
{
    if (newElement == id.html)
        return;
    if (stack.empty())
        push(id.html);
    if (newElement == id.body || newElement == id.head)
        return;
    const bool headElement = newElement == id.script || newElement == id.style || newElement == id.meta
        || newElement == id.link || newElement == id.title || newElement == id.base;
    if (stack.size() <= 1 && headElement) {
        if (htmlSeen >= 3)
            return;
        push(id.head);
    } else if (newElement != id.noframes && newElement != id.frame && newElement != id.frameset) {
        if (htmlSeen >= 10)
            return;
        for (int open : stack) {
            if (open == id.body || open == id.head)
                return;
        }
        push(id.body);
    }
}

// htmlCheckParagraph: text straight in html or head (or in nothing) opens a <p>.
void Scanner::checkParagraph()
{
    const int current = top();
    if (current != NoElement && current != id.html && current != id.head)
        return;
    autoClose(id.p);
    checkImplied(id.p);
    push(id.p);
}

void Scanner::skipBlanks()
{
    while (pos < n && isBlank(s[pos]))
        ++pos;
}

// Blanks, then everything up to the next '>' and that '>' itself (or the end of the page).
void Scanner::skipPastTagEnd()
{
    skipBlanks();
    while (pos < n && s[pos] != '>')
        ++pos;
    if (pos < n)
        ++pos;
}

// htmlParseHTMLName: ASCII letters, digits and ":-_.", lower-cased, at most NameLimit of them;
// empty when the first character cannot start a name.
QStringView Scanner::readHtmlName()
{
    const char16_t first = cur();
    if (!isAsciiLetter(first) && first != '_' && first != ':' && first != '.')
        return {};
    int length = 0;
    while (length < NameLimit && pos < n && isHtmlNameChar(s[pos])) {
        const char16_t c = s[pos++];
        nameBuffer[length++] = (c >= 'A' && c <= 'Z') ? char16_t(c + 0x20) : c;
    }
    return QStringView(nameBuffer, length);
}

// htmlParseName as used for processing instructions and the document type: its ASCII fast path.
// *complex is set where the parser would go on with htmlParseNameComplex (a non-ASCII
// character), which the scanner leaves to libxml2. Empty when the parser finds no name.
QStringView Scanner::readAsciiName(bool *complex)
{
    *complex = false;
    const char16_t first = cur();
    if (!(isAsciiLetter(first) || first == '_' || first == ':')) {
        *complex = first >= 0x80;
        return {};
    }
    qsizetype end = pos + 1;
    while (end < n && isAsciiNameChar(s[end]))
        ++end;
    if (end == n)
        return {}; // the fast path gives no name when the name runs to the end of the input
    if (s[end] >= 0x80) {
        *complex = true;
        return {};
    }
    const QStringView name(s + pos, end - pos);
    pos = end;
    return name;
}

// htmlParseHTMLName_nonInvasive, which the content loop uses to look at a start tag before
// parsing it: the same characters but no '.', and nothing consumed.
int Scanner::nameOfStartTag()
{
    char16_t buffer[NameLimit];
    int length = 0;
    while (length < NameLimit) {
        const char16_t c = at(pos + 1 + length);
        if (!(isAsciiLetter(c) || isAsciiDigit(c) || c == ':' || c == '-' || c == '_'))
            break;
        buffer[length++] = (c >= 'A' && c <= 'Z') ? char16_t(c + 0x20) : c;
    }
    return knownElementId(QStringView(buffer, length));
}

std::optional<QList<ScannedAnchor>> Scanner::run(const char **fallbackReason)
{
    // The page reaches libxml2 as UTF-8 and a byte order mark there is skipped.
    if (n > 0 && s[0] == 0xFEFF)
        pos = 1;
    parseProlog();
    parseContent();
    closeAll();
    if (fallback) {
        if (fallbackReason)
            *fallbackReason = fallback;
        return std::nullopt;
    }
    return anchors.finish();
}

// htmlParseDocument before the content: blanks, comments and processing instructions, at most
// one document type.
void Scanner::parseProlog()
{
    const auto commentsAndPIs = [this] {
        while (lookingAt(u"<!--") || lookingAt(u"<?")) {
            parseComment();
            parsePI();
            skipBlanks();
        }
    };
    skipBlanks();
    commentsAndPIs();
    if (lookingAt(u"<!") && lookingAtCaseless("<!DOCTYPE"))
        parseDocType();
    skipBlanks();
    commentsAndPIs();
}

// htmlParseContentInternal, with its currentNode and depth: the element whose content is being
// read is only brought up to date at the points where the parser does it, and it is what makes
// the content of a script or style raw text.
void Scanner::parseContent()
{
    int currentNode = top();
    size_t depth = stack.size();
    while (!fallback) {
        const char16_t c = cur();
        if (c == '<' && next(1) == '/') {
            if (parseEndTag() && (currentNode != NoElement || stack.empty())) {
                currentNode = top();
                depth = stack.size();
            }
            continue;
        }
        if (c == '<' && (isAsciiLetter(next(1)) || next(1) == '_' || next(1) == ':')) {
            const int newElement = nameOfStartTag();
            if (!stack.empty() && rules.startCloses(newElement, top())) {
                autoClose(newElement);
                continue;
            }
        }
        if (!stack.empty() && depth >= stack.size() && currentNode != top()) {
            // htmlParserFinishElementParsing
            if (atEnd())
                closeAll();
            currentNode = top();
            depth = stack.size();
            continue;
        }
        if (!atEnd() && (currentNode == id.script || currentNode == id.style)) {
            parseScript();
            continue;
        }
        if (c == '<' && next(1) == '!' && lookingAtCaseless("<!DOCTYPE"))
            parseDocType(); // misplaced, read and dropped; what follows is looked at right away
        if (lookingAt(u"<!--")) {
            parseComment();
        } else if (lookingAt(u"<?")) {
            parsePI();
        } else if (cur() == '<' && isAsciiLetter(next(1))) {
            parseElement();
            currentNode = top();
            depth = stack.size();
        } else if (cur() == '<') {
            // '<' before anything that starts no tag is text, and opens no paragraph.
            if (anchors.wantsText())
                anchors.text(u"<");
            ++pos;
        } else if (cur() == '&') {
            parseReference();
        } else if (atEnd()) {
            closeAll();
            break;
        } else {
            parseCharData();
        }
    }
}

// htmlParseEndTag and htmlAutoCloseOnClose. True when it closed the element it names.
bool Scanner::parseEndTag()
{
    pos += 2;
    const QStringView name = readHtmlName();
    if (name.isEmpty())
        return false; // "</" and a non-name: both characters are gone, the rest is text
    const int element = names.find(name);
    skipPastTagEnd();

    // The end of a misplaced (dropped) html, head or body start tag.
    if (discarded > 0 && (element == id.html || element == id.body || element == id.head)) {
        --discarded;
        return false;
    }
    if (element == UnknownElement || !inStack(element))
        return false;
    // An end tag only closes elements of lower or equal priority on its way down; one of
    // higher priority before the element it names makes it ignored.
    const int priority = rules.endPriority(element);
    for (auto it = stack.rbegin(); it != stack.rend() && *it != element; ++it) {
        if (rules.endPriority(*it) > priority)
            return false;
    }
    while (top() != element)
        pop();
    pop();
    return true;
}

// htmlParseElementInternal and htmlParseStartTag.
void Scanner::parseElement()
{
    ++pos;
    const int element = names.intern(readHtmlName());
    autoClose(element);
    checkImplied(element);

    // Misplaced html, head and body start tags are dropped; their end tags are then swallowed.
    bool discard = false;
    if (!stack.empty() && element == id.html) {
        discard = true;
        ++discarded;
    }
    if (stack.size() != 1 && element == id.head) {
        discard = true;
        ++discarded;
    }
    if (element == id.body) {
        for (int open : stack) {
            if (open == id.body) {
                discard = true;
                ++discarded;
            }
        }
    }

    skipBlanks();
    bool hasHref = false;
    QString href;
    parseAttributes(!discard && names.role(element) == ElementRole::Anchor, &hasHref, &href);
    if (!discard)
        push(element, hasHref, std::move(href));

    // From here the parser works on the top of the stack, which after a dropped start tag is
    // whatever was open: "<body/>" inside an anchor ends the anchor.
    const int current = top();
    if (current == NoElement) {
        if (cur() == '>')
            ++pos;
        return;
    }
    if (cur() == '/' && next(1) == '>') {
        pos += 2;
        pop();
        return;
    }
    if (cur() != '>') {
        // The page ended inside the tag: the element leaves the stack without an end event and
        // everything else is closed.
        stack.pop_back();
        closeAll();
        return;
    }
    ++pos;
    if (rules.isEmpty(current))
        pop();
}

// The attribute loop of htmlParseStartTag with htmlParseAttribute: only an anchor's first
// href is kept (a repeated attribute is dropped), the rest is read past.
void Scanner::parseAttributes(bool wantHref, bool *hasHref, QString *href)
{
    while (pos < n && s[pos] != '>' && !(s[pos] == '/' && next(1) == '>')) {
        const QStringView name = readHtmlName();
        if (name.isEmpty()) {
            // Not an attribute name: skipped up to the next blank or the end of the tag.
            while (pos < n && !isBlank(s[pos]) && s[pos] != '>' && !(s[pos] == '/' && next(1) == '>'))
                ++pos;
        } else {
            const bool isHref = name == u"href";
            skipBlanks();
            bool present = false;
            QStringView value;
            if (cur() == '=') {
                ++pos;
                skipBlanks();
                value = readAttributeValue(&present);
            }
            if (wantHref && isHref && !*hasHref) {
                *hasHref = true;
                if (present)
                    *href = decodeAttribute(value);
            }
        }
        skipBlanks();
    }
}

// htmlParseAttValue: a quoted value runs to its quote or the end of the page ('>' and all), an
// unquoted one to a blank or '>'.
QStringView Scanner::readAttributeValue(bool *present)
{
    *present = true;
    const char16_t quote = cur();
    if (quote == '"' || quote == '\'') {
        const qsizetype start = ++pos;
        pos = find(s + pos, s + n, quote) - s;
        const QStringView value(s + start, pos - start);
        if (pos < n)
            ++pos;
        return value;
    }
    const qsizetype start = pos;
    while (pos < n && s[pos] != '>' && !isBlank(s[pos]))
        ++pos;
    return QStringView(s + start, pos - start);
}

// htmlParseScript: raw text up to "</" and the element's own name, in any case.
void Scanner::parseScript()
{
    const QStringView name = top() == id.script ? QStringView(u"script") : QStringView(u"style");
    while ((pos = find(s + pos, s + n, '<') - s) < n) {
        if (next(1) == '/') {
            bool same = true;
            for (qsizetype i = 0; i < name.size() && same; ++i) {
                char16_t c = at(pos + 2 + i);
                if (c >= 'A' && c <= 'Z')
                    c += 0x20;
                same = c == name[i].unicode();
            }
            if (same)
                return;
        }
        ++pos;
    }
}

// htmlParseComment: ends at the first "-->" or "--!>" that starts at least two characters in,
// or with the page.
void Scanner::parseComment()
{
    if (!lookingAt(u"<!--"))
        return;
    qsizetype i = pos + 6;
    pos = n;
    for (; i < n; ++i) {
        if (s[i - 1] != '-') {
            i = find(s + i, s + n, '-') - s; // the next place a "--" can end
            continue;
        }
        if (s[i - 2] != '-')
            continue;
        if (s[i] == '>') {
            pos = i + 1;
            return;
        }
        if (s[i] == '!' && at(i + 1) == '>') {
            pos = i + 2;
            return;
        }
    }
}

// htmlParsePI: "<?" and a name, then up to '>'. Without a name only "<?" is read.
void Scanner::parsePI()
{
    if (!lookingAt(u"<?"))
        return;
    pos += 2;
    bool complex = false;
    const QStringView target = readAsciiName(&complex);
    if (complex)
        return giveUp("processing instruction target with a non-ASCII character");
    if (target.isEmpty())
        return;
    if (cur() == '>') {
        ++pos;
        return;
    }
    skipPastTagEnd();
}

// htmlParseDocTypeDecl with htmlParseExternalID: quoted literals are read whole, so a '>' in
// them does not end the declaration.
void Scanner::parseDocType()
{
    pos += 9;
    skipBlanks();
    bool complex = false;
    readAsciiName(&complex);
    if (complex)
        return giveUp("document type name with a non-ASCII character");
    skipBlanks();
    if (lookingAtCaseless("SYSTEM")) {
        pos += 6;
        skipBlanks();
        skipLiteral();
    } else if (lookingAtCaseless("PUBLIC")) {
        pos += 6;
        skipBlanks();
        skipLiteral();
        skipBlanks();
        skipLiteral();
    }
    skipPastTagEnd();
}

// htmlParseSystemLiteral, htmlParsePubidLiteral.
void Scanner::skipLiteral()
{
    const char16_t quote = cur();
    if (quote != '"' && quote != '\'')
        return;
    ++pos;
    while (pos < n && s[pos] != quote)
        ++pos;
    if (pos < n)
        ++pos;
}

// htmlParseCharRef: decimal or hexadecimal digits, then ';' if there is one. Values that are
// no XML character (0, surrogates, beyond U+10FFFF) give 0.
char32_t Scanner::parseCharRef()
{
    char32_t value = 0;
    const bool hex = next(2) == 'x' || next(2) == 'X';
    pos += hex ? 3 : 2;
    for (; pos < n && s[pos] != ';'; ++pos) {
        const char16_t c = s[pos];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            break;
        if (value < 0x110000)
            value = value * (hex ? 16 : 10) + char32_t(digit);
    }
    if (pos < n && s[pos] == ';')
        ++pos;
    return isXmlChar(value) ? value : 0;
}

// htmlParseEntityRef: only an ASCII name directly followed by ';' can name an entity (every
// other name, htmlParseNameComplex's included, misses the table and stays as written). On a
// hit the name and ';' are read; otherwise nothing past the '&' is, and the name is read as
// text again, which gives the same characters the parser sends.
bool Scanner::parseNamedEntity(char32_t *value)
{
    const qsizetype start = pos + 1;
    qsizetype end = start;
    if (end < n && (isAsciiLetter(s[end]) || s[end] == '_' || s[end] == ':')) {
        ++end;
        while (end < n && isAsciiNameChar(s[end]))
            ++end;
    }
    if (end == start || end >= n || s[end] != ';' || size_t(end - start) > LongestEntityName)
        return false;
    char name[LongestEntityName + 1];
    for (qsizetype i = start; i < end; ++i)
        name[i - start] = char(s[i]);
    name[end - start] = 0;
    const htmlEntityDesc *entity = htmlEntityLookup(reinterpret_cast<const xmlChar *>(name));
    if (!entity)
        return false;
    *value = entity->value;
    pos = end + 1;
    return true;
}

// The reference at '&', in text and in attribute values alike: a character reference (0 when it
// gives nothing), a known entity followed by ';', or else the '&' itself.
char32_t Scanner::readReference()
{
    if (next(1) == '#')
        return parseCharRef();
    char32_t value = 0;
    if (parseNamedEntity(&value))
        return value;
    ++pos;
    return '&';
}

// htmlParseReference: a reference is text, and opens a paragraph where text would, except for a
// character reference that gives nothing.
void Scanner::parseReference()
{
    const char32_t value = readReference();
    if (value == 0)
        return;
    checkParagraph();
    if (anchors.wantsText())
        anchors.text(value);
}

// htmlParseCharDataInternal: text up to '<' or '&'. The parser hands it over in chunks of
// TextChunkBytes and asks areBlanks of each; where no tree is built (ctxt->node is null) the
// answer is "blank" only for white space before the end of the page, or before '<' inside
// nothing, html or head. Every other chunk opens a paragraph there (htmlCheckParagraph).
void Scanner::parseCharData()
{
    const qsizetype start = pos;
    pos = findEither(s + pos, s + n, '<', '&') - s;
    const QStringView run(s + start, pos - start);
    if (anchors.wantsText())
        anchors.text(run);

    const int current = top();
    if (current != NoElement && current != id.html && current != id.head)
        return; // htmlCheckParagraph would do nothing
    int bytes = 0;
    bool blank = true;
    for (const QChar ch : run) {
        const char16_t c = ch.unicode();
        const int size = utf8Bytes(c);
        bytes += size;
        if (size > 0 && !isBlank(c))
            blank = false;
    }
    if (bytes == 0)
        return; // nothing reached the buffer, nothing is sent
    // A full chunk is flushed while the parser still stands on its last character, which is
    // not '<', so it is never blank.
    if (!blank || bytes >= TextChunkBytes || cur() == '&')
        checkParagraph();
}

// htmlParseHTMLAttribute: references decoded; a character reference that gives 0 ends the
// value, as the parser writes that 0 into its C string.
QString Scanner::decodeAttribute(QStringView raw)
{
    if (!raw.contains(u'&'))
        return raw.toString();
    QString out;
    out.reserve(raw.size());
    const qsizetype savedPos = pos;
    const char16_t *savedS = s;
    const qsizetype savedN = n;
    // The reference readers work on the input; point them at the value for a moment.
    s = raw.utf16();
    n = raw.size();
    pos = 0;
    while (pos < n) {
        if (s[pos] != '&') {
            const qsizetype start = pos;
            while (pos < n && s[pos] != '&')
                ++pos;
            out.append(QStringView(s + start, pos - start));
            continue;
        }
        const char32_t value = readReference();
        if (value == 0)
            break;
        if (value < 0x10000) {
            out.append(QChar(char16_t(value)));
        } else {
            const char32_t units[1] = {value};
            out.append(QString::fromUcs4(units, 1));
        }
    }
    s = savedS;
    n = savedN;
    pos = savedPos;
    return out;
}

// Characters the scanner does not read as libxml2 would, found before any work is done: a NUL
// (which the libxml2 path first turns into U+FFFD) and a surrogate without its pair (which
// QString::toUtf8 writes in its own way).
bool mayHoldUnsupported(const char16_t *p, const char16_t *end)
{
    // No early exit, so that the compiler can test many characters at once.
    unsigned bad = 0;
    for (; p != end; ++p)
        bad |= unsigned(*p == 0) | unsigned((*p & 0xF800) == 0xD800);
    return bad != 0;
}

const char *unsupportedCharacter(QStringView html)
{
    constexpr qsizetype Block = 256;
    const char16_t *p = html.utf16();
    const char16_t *end = p + html.size();
    while (end - p >= Block && !mayHoldUnsupported(p, p + Block))
        p += Block;
    if (p != end && !mayHoldUnsupported(p, end))
        return nullptr;
    // A block with a NUL or a surrogate is looked at closely from its start: a pair is fine.
    for (; p != end; ++p) {
        const char16_t c = *p;
        if (c == 0)
            return "NUL character";
        if (c >= 0xD800 && c <= 0xDFFF) {
            if (c >= 0xDC00 || p + 1 == end || p[1] < 0xDC00 || p[1] > 0xDFFF)
                return "unpaired surrogate";
            ++p;
        }
    }
    return nullptr;
}

} // namespace

std::optional<QList<ScannedAnchor>> scanAnchors(QStringView html, const char **fallbackReason)
{
    if (const char *reason = unsupportedCharacter(html)) {
        if (fallbackReason)
            *fallbackReason = reason;
        return std::nullopt;
    }
    return Scanner(html).run(fallbackReason);
}

} // namespace tarvic::html
