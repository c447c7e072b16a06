// Stands in for the text extractor in tests: reads the address from temp/nei.txt of its working
// directory and answers by what the address asks for. It first leaves its process id in
// temp/standin.pid, so a test can tell whether it was ended.
//   .../silent  writes nothing       .../empty  writes only white space
//   .../slow    sleeps 30 s          .../crash  aborts
//   .../pause   waits 300 ms, then writes the text
//   .../nul     writes a text with a NUL byte in it
//   anything else: two paragraphs naming the address, in GB18030 with CR LF between them.
#include "core/config/gbk.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>

#include <cstdlib>

using namespace Qt::Literals::StringLiterals;

namespace {

bool write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    write(u"temp/standin.pid"_s, QByteArray::number(QCoreApplication::applicationPid()));
    QFile addressFile(u"temp/nei.txt"_s);
    if (!addressFile.open(QIODevice::ReadOnly))
        return 2;
    const QString address = tarvic::gbk::decode(addressFile.readAll());
    const QString body = u"temp/body.txt"_s;

    if (address.endsWith(u"/silent"))
        return 0;
    if (address.endsWith(u"/empty"))
        return write(body, " \r\n \r\n") ? 0 : 3;
    if (address.endsWith(u"/slow"))
        QThread::sleep(30);
    if (address.endsWith(u"/crash"))
        std::abort();
    if (address.endsWith(u"/pause"))
        QThread::msleep(300);
    if (address.endsWith(u"/nul"))
        return write(body, tarvic::gbk::encode(u"前半") + QByteArray(1, '\0') + tarvic::gbk::encode(u"后半")) ? 0 : 3;
    const QString text = u"第一段：" + address + u"\r\n第二段，完。"_s;
    return write(body, tarvic::gbk::encode(text)) ? 0 : 3;
}
