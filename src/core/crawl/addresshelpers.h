#pragma once

#include <QString>
#include <QStringView>

namespace tarvic {

// The address helpers of the crawl engine. They work on the text of an address, not on a parsed
// URL: the link filters compare these texts with configured host fragments, and the stored
// addresses must come out exactly as the rules build them.

// True when the address begins with a scheme ("mailto:", "file:", "http:"): such an address is
// never resolved against a page. An address without one is relative.
bool hasScheme(QStringView address);

// True when the address begins with "http://" or "https://" (the scheme in either case): the
// only addresses the station stores, fetches and opens.
bool isAbsoluteAddress(QStringView address);

// Makes relative absolute against base (normally a BaseDirectory). Purely textual: "../" counts
// are cut from the base's slashes, "/x" keeps scheme and host, anything else is appended to the
// base's directory. Every "'" is removed from relative. The result is tidied (tidyAddress).
QString resolveUrl(QString base, QString relative);

// The address without its "./" path segments and without a trailing bare "#": spellings a browser
// takes for the same page, which would otherwise be stored as two addresses. The query and the
// fragment are left as they are.
QString tidyAddress(QString address);

// Host and port without scheme: http://host:8080/a gives host:8080. An address without
// "http://" or "https://" (either case) comes back unchanged.
QString siteHost(const QString &url);

// The address up to and including its last '/': http://host/a/b.htm gives http://host/a/.
// An address with nothing after the host gets its root: http://host gives http://host/.
// An address without "http://" or "https://" (either case) comes back unchanged.
QString baseDirectory(const QString &url);

// The address as the station hands it to the network: every character beyond ASCII after the
// host becomes the percent escapes of its bytes in the Chinese code page (GBK), as the sites of
// that code page expect; everything else, existing %XX escapes included, stays as it is.
QString percentEncodeInCodePage(const QString &url);

} // namespace tarvic
