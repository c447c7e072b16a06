#pragma once

// The labelled article pages of these tests (tests/article/pages) and what their text is.

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

using namespace Qt::Literals::StringLiterals;

// The shared collection of real Chinese article pages: beside the source tree, else where this
// workplace keeps it. Tests that need it skip when neither is there.
inline QString sharedArticlesDir()
{
    const QString beside = QStringLiteral(TARVIC_SOURCE_DIR) + u"/../shared/articles-zh"_s;
    return QDir(beside).exists() ? beside : u"/work/shared/articles-zh"_s;
}

inline QString articlePagePath(const QString &name)
{
    return QStringLiteral(TARVIC_SOURCE_DIR) + u"/tests/article/pages/"_s + name;
}

inline QByteArray articlePageBytes(const QString &name)
{
    QFile file(articlePagePath(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The government page of news-zh.html: table layout, navigation, position line, time line,
// <br> paragraphs with full-width indents and source line breaks, print/close links, related
// news, share bar, copyright footer.
inline QStringList newsZhParagraphs()
{
    return {
        u"5月13日下午，我市召开城乡供水一体化工作推进会，总结前一阶段工作，部署下一步任务。副市长张某某出席会议并讲话。"_s,
        u"会议指出，城乡供水一体化是重要的民生工程，今年以来，各县区加快水厂和管网建设，新建改造供水管网三百二十公里，新增受益人口十二万人，农村自来水普及率达到百分之九十八。"_s,
        u"图为会议现场"_s,
        u"会议要求，各地要倒排工期、挂图作战，确保六月底前完成年度建设任务；要强化水质监测，让群众喝上放心水；要完善运行管护机制，做到建得成、管得好、用得久。"_s,
        u"市水利局、市财政局及各县区政府负责同志参加会议。"_s,
    };
}

// The news story of news-en.html: navigation, breadcrumb, byline, share bar, an advertisement, an
// inline "read more" link, tags, copyright line, comments, most-read list, newsletter box,
// recommendations, footer, scripts and a noscript box.
inline QStringList newsEnParagraphs()
{
    return {
        u"The riverbank near the old mill, where the new park will open."_s,
        u"The city council voted 7 to 2 on Monday night to approve a plan that turns four miles of "
        "neglected riverbank into a public park, ending a debate that has lasted almost a decade."_s,
        u"The plan, which will cost about $48 million over six years, includes walking trails, two "
        "playgrounds, a boat launch and a restored wetland that engineers say will soak up flood "
        "water during the spring storms."_s,
        u"\"This is the biggest thing we have done for the east side in a generation,\" said council "
        "member Maria Lopez, who has pushed for the park since 2016."_s,
        u"Concerns about the cost"_s,
        u"Two members voted against the plan, arguing that the city should first repair its roads "
        "and that the budget relies on state grants that have not yet been awarded."_s,
        u"Construction of the first section, near the old mill, is expected to begin next spring. "
        "The city will hold public meetings in June to gather ideas for the playgrounds."_s,
        u"Residents can send comments to the parks department until the end of the month."_s,
    };
}
