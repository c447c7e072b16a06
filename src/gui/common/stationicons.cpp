/*
 * Draws the program's icons in code. An icon function hands a drawing callback to iconFrom, which
 * calls paint once for each pixel size and gathers the pixmaps in one QIcon. The callbacks receive
 * a square that starts at (0, 0) and give positions as fractions of its width, so one drawing
 * serves the sizes asked for. Shapes are layered in call order, and pen and brush stay as the last
 * step left them, so a new step has to set what it needs. Nothing is cached: a call paints its
 * icon anew.
 */
#include "stationicons.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <functional>

namespace tarvic::icons {
namespace {

using Painter = std::function<void(QPainter &, const QRectF &)>;

// The callback gets the whole area in pixels, so at size 24 a point at w * 0.5 lies at 12. QPixmap
// needs an existing QGuiApplication, so icons cannot be built in static initialisers that run
// before it.
QPixmap paint(int size, const Painter &draw)
{
    QPixmap pixmap(size, size);
    // A new QPixmap holds undefined pixels; without this fill the area around the shapes would
    // show garbage instead of the background.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter, QRectF(0, 0, size, size));
    return pixmap;
}

// Each size is drawn afresh rather than scaled from one image, which keeps thin strokes crisp.
QIcon iconFrom(const Painter &draw, std::initializer_list<int> sizes = {16, 24, 32, 48})
{
    QIcon icon;
    for (int size : sizes)
        icon.addPixmap(paint(size, draw));
    return icon;
}

// A rounded tile with a vertical gradient: the common ground of the tool buttons.
void tile(QPainter &p, const QRectF &r, const QColor &top, const QColor &bottom)
{
    // The margin leaves room for the outline, which straddles the edge of the box. At 48 pixels
    // the margin is 2.88, the outline 1.2 wide and the corner radius 8.64.
    const qreal m = r.width() * 0.06;
    const QRectF box = r.adjusted(m, m, -m, -m);
    QLinearGradient gradient(box.topLeft(), box.bottomLeft());
    gradient.setColorAt(0, top);
    gradient.setColorAt(1, bottom);
    // This pen and the gradient brush are still set when tile returns, so the glyph drawn next has
    // to choose its own.
    p.setPen(QPen(bottom.darker(130), r.width() / 40.0));
    p.setBrush(gradient);
    p.drawRoundedRect(box, r.width() * 0.18, r.width() * 0.18);
}

// The factor is the stroke's share of the icon width: the default gives 2.88 pixels at size 32.
QPen glyphPen(const QRectF &r, qreal factor = 0.09)
{
    return QPen(Qt::white, r.width() * factor, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// Lays the tile first and then the glyph over it, measured from the centre c. The switch has no
// default, so a new Tool value needs a case here or its icon stays fully transparent.
void drawTool(Tool kind, QPainter &p, const QRectF &r)
{
    const qreal w = r.width();
    const QPointF c = r.center();
    switch (kind) {
    case Tool::Start: {
        tile(p, r, QColor(0x5c, 0xc8, 0x5c), QColor(0x1e, 0x8a, 0x2e));
        QPainterPath path;
        // The triangle reaches 0.16 left of the centre but 0.24 right, because its bulk lies at
        // the flat side and equal reaches would make it look shifted left. At 48 pixels it runs
        // from x 16.32 to 35.52.
        path.moveTo(c.x() - w * 0.16, c.y() - w * 0.22);
        path.lineTo(c.x() + w * 0.24, c.y());
        path.lineTo(c.x() - w * 0.16, c.y() + w * 0.22);
        path.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawPath(path);
        break;
    }
    case Tool::End:
        tile(p, r, QColor(0xf0, 0x6a, 0x5a), QColor(0xb8, 0x2a, 0x22));
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(c.x() - w * 0.18, c.y() - w * 0.18, w * 0.36, w * 0.36), w * 0.04, w * 0.04);
        break;
    case Tool::Setting: {
        tile(p, r, QColor(0x6f, 0x9f, 0xe0), QColor(0x2b, 0x5c, 0xb0));
        p.setPen(glyphPen(r, 0.11));
        for (int i = 0; i < 8; ++i) {
            // Saving and restoring undoes the translation and rotation on each pass; without it
            // the origin would drift and the angles would add up instead of stepping by 45
            // degrees.
            p.save();
            p.translate(c);
            p.rotate(i * 45.0);
            p.drawLine(QPointF(0, -w * 0.17), QPointF(0, -w * 0.27));
            p.restore();
        }
        // The ring's outer edge lies at 0.14 + 0.04 = 0.18 of the width, past the inner end of the
        // teeth at 0.17, so ring and teeth join into one cog.
        p.setPen(glyphPen(r, 0.08));
        // The brush left by tile would otherwise fill the ring.
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(c, w * 0.14, w * 0.14);
        break;
    }
    // Both template tools share the tile and the sheet; the marks on the sheet tell them apart,
    // four lines for the list and a plus for adding.
    case Tool::AddTemplate:
    case Tool::TemplateList: {
        tile(p, r, QColor(0xf4, 0xb9, 0x4a), QColor(0xc9, 0x7a, 0x12));
        const QRectF sheet(c.x() - w * 0.2, c.y() - w * 0.26, w * 0.4, w * 0.52);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawRoundedRect(sheet, w * 0.03, w * 0.03);
        p.setPen(QPen(QColor(0xc9, 0x7a, 0x12), w * 0.05, Qt::SolidLine, Qt::RoundCap));
        if (kind == Tool::TemplateList) {
            for (int i = 0; i < 4; ++i) {
                // The lines sit at 20, 40, 60 and 80 percent of the sheet's height. At 48 pixels
                // the sheet starts at 11.52 and is 24.96 high, so the first line is at about 16.5.
                const qreal y = sheet.top() + sheet.height() * (0.2 + 0.2 * i);
                p.drawLine(QPointF(sheet.left() + w * 0.07, y), QPointF(sheet.right() - w * 0.07, y));
            }
        } else {
            p.drawLine(QPointF(c.x(), c.y() - w * 0.13), QPointF(c.x(), c.y() + w * 0.13));
            p.drawLine(QPointF(c.x() - w * 0.13, c.y()), QPointF(c.x() + w * 0.13, c.y()));
        }
        break;
    }
    case Tool::Export: {
        tile(p, r, QColor(0x4f, 0xc1, 0xc9), QColor(0x14, 0x7f, 0x8c));
        p.setPen(glyphPen(r));
        p.setBrush(Qt::NoBrush);
        // The shaft and both barbs end at one point, 0.08 below the centre, and the base line lies
        // 0.14 below that tip. Moving the tip means changing all three strokes.
        p.drawLine(QPointF(c.x(), c.y() - w * 0.24), QPointF(c.x(), c.y() + w * 0.08));
        p.drawLine(QPointF(c.x() - w * 0.12, c.y() - w * 0.04), QPointF(c.x(), c.y() + w * 0.08));
        p.drawLine(QPointF(c.x() + w * 0.12, c.y() - w * 0.04), QPointF(c.x(), c.y() + w * 0.08));
        p.drawLine(QPointF(c.x() - w * 0.22, c.y() + w * 0.22), QPointF(c.x() + w * 0.22, c.y() + w * 0.22));
        break;
    }
    case Tool::Repost: {
        tile(p, r, QColor(0xa8, 0x7b, 0xe0), QColor(0x68, 0x3c, 0xaa));
        p.setPen(glyphPen(r));
        // drawPath fills even an open path, so with the tile's brush still set the area under the
        // curve would be painted too.
        p.setBrush(Qt::NoBrush);
        QPainterPath path;
        path.moveTo(c.x() - w * 0.22, c.y() + w * 0.2);
        // The curve ends where both barbs begin, at 0.16 right of and 0.1 above the centre, so the
        // three must move together.
        path.quadTo(c.x() - w * 0.2, c.y() - w * 0.12, c.x() + w * 0.16, c.y() - w * 0.1);
        p.drawPath(path);
        p.drawLine(QPointF(c.x() + w * 0.16, c.y() - w * 0.1), QPointF(c.x() + w * 0.04, c.y() - w * 0.22));
        p.drawLine(QPointF(c.x() + w * 0.16, c.y() - w * 0.1), QPointF(c.x() + w * 0.04, c.y() + w * 0.03));
        break;
    }
    case Tool::Help: {
        tile(p, r, QColor(0x7d, 0xb6, 0xf0), QColor(0x2f, 0x74, 0xc0));
        QFont font;
        font.setBold(true);
        // A pixel size, unlike a point size, does not depend on the screen's resolution, so the
        // mark keeps its proportion to the tile. The fraction is cut off: 16 pixels give 8.8,
        // hence 8.
        font.setPixelSize(int(w * 0.55));
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(r, Qt::AlignCenter, QStringLiteral("?"));
        break;
    }
    case Tool::Quit: {
        tile(p, r, QColor(0x9a, 0xa4, 0xb0), QColor(0x55, 0x60, 0x6e));
        p.setPen(glyphPen(r));
        p.setBrush(Qt::NoBrush);
        const QRectF ring(c.x() - w * 0.2, c.y() - w * 0.18, w * 0.4, w * 0.4);
        p.drawArc(ring, 120 * 16, -240 * 16);
        p.drawLine(QPointF(c.x(), c.y() - w * 0.26), QPointF(c.x(), c.y()));
        break;
    }
    }
}

// Coordinates count from the painter's origin and use just the width of r, so this fits only a
// square placed at (0, 0), which is what paint passes.
void drawFolder(QPainter &p, const QRectF &r, const QColor &color)
{
    const qreal w = r.width();
    QPainterPath path;
    path.moveTo(w * 0.06, w * 0.22);
    path.lineTo(w * 0.4, w * 0.22);
    path.lineTo(w * 0.48, w * 0.32);
    path.lineTo(w * 0.94, w * 0.32);
    path.lineTo(w * 0.94, w * 0.86);
    path.lineTo(w * 0.06, w * 0.86);
    path.closeSubpath();
    // The outline is at least one pixel wide: size 16 gives exactly 1 and size 32 gives 2, while
    // anything below 16 would be held at 1.
    p.setPen(QPen(color.darker(140), qMax(1.0, w / 16)));
    QLinearGradient gradient(0, w * 0.2, 0, w * 0.9);
    gradient.setColorAt(0, color.lighter(125));
    gradient.setColorAt(1, color);
    p.setBrush(gradient);
    p.drawPath(path);
}

} // namespace

QIcon application()
{
    return iconFrom([](QPainter &p, const QRectF &r) {
        const qreal w = r.width();
        QRadialGradient gradient(r.center(), w / 2);
        gradient.setColorAt(0, QColor(0x3d, 0x8b, 0xe8));
        gradient.setColorAt(1, QColor(0x12, 0x48, 0x9a));
        p.setPen(Qt::NoPen);
        p.setBrush(gradient);
        p.drawEllipse(r.adjusted(w * 0.04, w * 0.04, -w * 0.04, -w * 0.04));
        // a radar sweep: the station watches the web
        p.setPen(QPen(QColor(255, 255, 255, 170), qMax(1.0, w / 24)));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(r.center(), w * 0.28, w * 0.28);
        p.drawEllipse(r.center(), w * 0.14, w * 0.14);
        // The floor of 1.5 takes effect at 16 pixels, where w / 14 is about 1.14; at 24 the
        // computed 1.71 is used.
        p.setPen(QPen(Qt::white, qMax(1.5, w / 14), Qt::SolidLine, Qt::RoundCap));
        p.drawLine(r.center(), r.center() + QPointF(w * 0.3, -w * 0.2));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xff, 0xc8, 0x3c));
        p.drawEllipse(r.center() + QPointF(w * 0.16, -w * 0.22), w * 0.07, w * 0.07);
    }, {16, 24, 32, 48, 64, 128});
}

QIcon tool(Tool kind)
{
    return iconFrom([kind](QPainter &p, const QRectF &r) { drawTool(kind, p, r); });
}

QIcon treeRoot()
{
    return iconFrom([](QPainter &p, const QRectF &r) {
        const qreal w = r.width();
        p.setPen(QPen(QColor(0x1f, 0x5f, 0xa8), qMax(1.0, w / 16)));
        p.setBrush(QColor(0xd8, 0xe8, 0xfa));
        p.drawEllipse(r.adjusted(w * 0.08, w * 0.08, -w * 0.08, -w * 0.08));
        p.drawLine(QPointF(w * 0.1, w * 0.5), QPointF(w * 0.9, w * 0.5));
        // This narrow ellipse spans 0.08 to 0.92 in height, as the outer circle does, so the two
        // touch at top and bottom like a meridian on a globe.
        p.drawEllipse(QRectF(w * 0.32, w * 0.08, w * 0.36, w * 0.84));
    }, {16, 24, 32});
}

QIcon treeCategory()
{
    return iconFrom([](QPainter &p, const QRectF &r) { drawFolder(p, r, QColor(0xf0, 0xb4, 0x3c)); }, {16, 24, 32});
}

QIcon treePage()
{
    return iconFrom([](QPainter &p, const QRectF &r) {
        const qreal w = r.width();
        const QRectF sheet(w * 0.18, w * 0.06, w * 0.64, w * 0.88);
        p.setPen(QPen(QColor(0x4a, 0x6f, 0x96), qMax(1.0, w / 16)));
        p.setBrush(Qt::white);
        p.drawRect(sheet);
        p.setPen(QPen(QColor(0x3d, 0x8b, 0xe8), qMax(1.0, w / 16)));
        for (int i = 0; i < 3; ++i) {
            // The three lines come out at 0.3, 0.5 and 0.7 of the width; at 16 pixels that is 4.8,
            // 8 and 11.2.
            const qreal y = w * (0.3 + 0.2 * i);
            p.drawLine(QPointF(w * 0.3, y), QPointF(w * 0.7, y));
        }
    }, {16, 24, 32});
}

QIcon menuAdd()
{
    return iconFrom([](QPainter &p, const QRectF &r) {
        const qreal w = r.width();
        // Round caps add half the stroke width at each end. At 16 pixels the arms run from 2.88 to
        // 13.12 and the caps carry them to 1.6 and 14.4, still inside the pixmap.
        p.setPen(QPen(QColor(0x1e, 0x8a, 0x2e), w * 0.16, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(w / 2, w * 0.18), QPointF(w / 2, w * 0.82));
        p.drawLine(QPointF(w * 0.18, w / 2), QPointF(w * 0.82, w / 2));
    }, {16});
}

QIcon menuScan()
{
    return iconFrom([](QPainter &p, const QRectF &r) {
        const qreal w = r.width();
        p.setPen(QPen(QColor(0x2b, 0x5c, 0xb0), w * 0.12));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(w * 0.12, w * 0.12, w * 0.5, w * 0.5));
        p.setPen(QPen(QColor(0x2b, 0x5c, 0xb0), w * 0.16, Qt::SolidLine, Qt::RoundCap));
        // The handle starts about 0.27 from the lens centre at (0.37, 0.37), within the ring's
        // stroke around radius 0.25, so no gap shows between them.
        p.drawLine(QPointF(w * 0.56, w * 0.56), QPointF(w * 0.86, w * 0.86));
    }, {16});
}

QIcon menuRefresh()
{
    return iconFrom([](QPainter &p, const QRectF &r) {
        const qreal w = r.width();
        p.setPen(QPen(QColor(0x14, 0x7f, 0x8c), w * 0.12, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // Arc angles are sixteenths of a degree, counter-clockwise from three o'clock. This one
        // starts at 30 degrees and covers 280, leaving a gap of 80 on the right. Its start, near
        // (0.79, 0.33), is where the two strokes below form the arrow head.
        p.drawArc(r.adjusted(w * 0.16, w * 0.16, -w * 0.16, -w * 0.16), 30 * 16, 280 * 16);
        p.drawLine(QPointF(w * 0.78, w * 0.12), QPointF(w * 0.8, w * 0.38));
        p.drawLine(QPointF(w * 0.8, w * 0.38), QPointF(w * 0.55, w * 0.36));
    }, {16});
}

QIcon menuEdit()
{
    return iconFrom([](QPainter &p, const QRectF &r) {
        const qreal w = r.width();
        p.setPen(QPen(QColor(0xc9, 0x7a, 0x12), w * 0.18, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(w * 0.2, w * 0.8), QPointF(w * 0.78, w * 0.22));
        p.setPen(QPen(QColor(0x55, 0x60, 0x6e), w * 0.08));
        p.drawLine(QPointF(w * 0.12, w * 0.9), QPointF(w * 0.3, w * 0.9));
    }, {16});
}

QIcon menuDelete()
{
    return iconFrom([](QPainter &p, const QRectF &r) {
        const qreal w = r.width();
        p.setPen(QPen(QColor(0xb8, 0x2a, 0x22), w * 0.16, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(w * 0.22, w * 0.22), QPointF(w * 0.78, w * 0.78));
        p.drawLine(QPointF(w * 0.78, w * 0.22), QPointF(w * 0.22, w * 0.78));
    }, {16});
}

QIcon menuClear()
{
    return iconFrom([](QPainter &p, const QRectF &r) {
        const qreal w = r.width();
        p.setPen(QPen(QColor(0x55, 0x60, 0x6e), w * 0.08));
        p.setBrush(QColor(0xdd, 0xe3, 0xea));
        p.drawRect(QRectF(w * 0.24, w * 0.28, w * 0.52, w * 0.62));
        // The lid line covers 0.16 to 0.24 in height and so meets the body's outline, whose upper
        // edge is also at 0.24.
        p.drawLine(QPointF(w * 0.14, w * 0.2), QPointF(w * 0.86, w * 0.2));
        p.drawLine(QPointF(w * 0.4, w * 0.1), QPointF(w * 0.6, w * 0.1));
    }, {16});
}

// A sheet of paper with lines of text; the result menu's document commands draw on it.
static void drawSheet(QPainter &p, qreal w)
{
    // The sheet ends at 0.74 across and 0.88 down, and callers lay their own mark over its lower
    // right part. They must call this first, since the filled sheet would cover the mark, and must
    // set their own pen and brush afterwards.
    p.setPen(QPen(QColor(0x55, 0x60, 0x6e), w * 0.07));
    p.setBrush(QColor(0xfa, 0xfb, 0xfd));
    p.drawRect(QRectF(w * 0.18, w * 0.08, w * 0.56, w * 0.8));
    p.setPen(QPen(QColor(0x8a, 0x96, 0xa3), w * 0.06));
    for (qreal y : {0.26, 0.42, 0.58})
        p.drawLine(QPointF(w * 0.28, w * y), QPointF(w * 0.64, w * y));
}

QIcon menuViewText()
{
    return iconFrom([](QPainter &p, const QRectF &r) {
        const qreal w = r.width();
        drawSheet(p, w);
        p.setPen(QPen(QColor(0x2b, 0x5c, 0xb0), w * 0.1));
        // With the sheet's brush still set, the lens would be a filled disc hiding the paper
        // beneath it.
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(w * 0.46, w * 0.46, w * 0.3, w * 0.3));
        p.drawLine(QPointF(w * 0.72, w * 0.72), QPointF(w * 0.92, w * 0.92));
    }, {16});
}

QIcon menuProcess()
{
    return iconFrom([](QPainter &p, const QRectF &r) {
        const qreal w = r.width();
        drawSheet(p, w);
        p.setPen(QPen(QColor(0xc9, 0x7a, 0x12), w * 0.14, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(w * 0.5, w * 0.9), QPointF(w * 0.9, w * 0.5));
    }, {16});
}

QIcon menuExport()
{
    return iconFrom([](QPainter &p, const QRectF &r) {
        const qreal w = r.width();
        drawSheet(p, w);
        p.setPen(QPen(QColor(0x1e, 0x8a, 0x2e), w * 0.12, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(w * 0.5, w * 0.72), QPointF(w * 0.92, w * 0.72));
        // Both barbs go back 0.14 from the tip at (0.92, 0.72), one up and one down, which keeps
        // the head symmetrical.
        p.drawLine(QPointF(w * 0.92, w * 0.72), QPointF(w * 0.78, w * 0.58));
        p.drawLine(QPointF(w * 0.92, w * 0.72), QPointF(w * 0.78, w * 0.86));
    }, {16});
}

QIcon menuAppend()
{
    return iconFrom([](QPainter &p, const QRectF &r) {
        const qreal w = r.width();
        drawSheet(p, w);
        p.setPen(QPen(QColor(0x1e, 0x8a, 0x2e), w * 0.12, Qt::SolidLine, Qt::RoundCap));
        // The plus is centred on (0.74, 0.74), so it straddles the right edge of the sheet.
        p.drawLine(QPointF(w * 0.74, w * 0.56), QPointF(w * 0.74, w * 0.92));
        p.drawLine(QPointF(w * 0.56, w * 0.74), QPointF(w * 0.92, w * 0.74));
    }, {16});
}

QIcon menuRepost()
{
    return iconFrom([](QPainter &p, const QRectF &r) {
        const qreal w = r.width();
        p.setPen(QPen(QColor(0x14, 0x7f, 0x8c), w * 0.12, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // A half circle from the top, through the left, to the bottom. Its top point is (0.44,
        // 0.3), exactly where the arrow's shaft begins, so a change to the rectangle has to move
        // the shaft too.
        p.drawArc(QRectF(w * 0.14, w * 0.3, w * 0.6, w * 0.56), 90 * 16, 180 * 16);
        p.drawLine(QPointF(w * 0.44, w * 0.3), QPointF(w * 0.84, w * 0.3));
        p.drawLine(QPointF(w * 0.84, w * 0.3), QPointF(w * 0.7, w * 0.16));
        p.drawLine(QPointF(w * 0.84, w * 0.3), QPointF(w * 0.7, w * 0.44));
    }, {16});
}

} // namespace tarvic::icons
