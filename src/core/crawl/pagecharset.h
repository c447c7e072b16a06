#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace tarvic {

// The character set of a fetched page, decided once per page so that every later step works on
// Unicode text. In order:
//   1. a byte-order mark;
//   2. the charset of the HTTP Content-Type header, unless it is a Western default (ISO-8859-1,
//      windows-1252, ASCII) that servers send for pages they know nothing about;
//   3. a charset named in the first 1000 bytes: "gb2312", "GB2312", "gbk" or "GBK" (tested in
//      this order) means GBK, else "utf-8" or "UTF-8" means UTF-8;
//   4. bytes that are valid UTF-8 are UTF-8;
//   5. anything else is GBK (read as GB18030, which contains it).
// A declaration that the bytes contradict yields to the bytes: a page declared GBK (or any other
// non-UTF-8 charset) whose bytes are valid UTF-8 with multi-byte sequences is UTF-8 (many Chinese
// sites moved to UTF-8 and kept their old <meta>), and a page declared UTF-8 whose bytes are not
// UTF-8 but decode cleanly as GBK is GBK.
enum class PageCharset { Utf8, Gbk, Other };

struct CharsetDecision {
    PageCharset charset = PageCharset::Utf8;
    QByteArray name; // the charset used when it is Other (an HTTP charset such as "big5")
};

CharsetDecision decidePageCharset(QByteArrayView body, QByteArrayView httpCharset);

// Decides the charset (above) and decodes the body with it.
QString decodePageText(QByteArrayView body, QByteArrayView httpCharset);

// The charset parameter of a Content-Type value ("text/html; charset=GBK" gives "GBK"), without
// quotes; empty when there is none.
QByteArray charsetFromContentType(QByteArrayView contentType);

} // namespace tarvic
