/*
 * Paints the context-menu icons onto transparent 16 x 16 pixmaps. Copy is two pages, the second
 * drawn over the first and shifted 4 right and 3 down; select-all is one page under a dotted
 * frame.
 */
#include "editor/KXRListingIcons.h"

#include <QPainter>

namespace vantrel {

namespace {

// A page with a folded corner and three text lines, inside `r`.
void DrawPage(QPainter& p, const QRect& r) {
    const int fold = 3;
    const QPolygon outline({r.topLeft(), QPoint(r.right() - fold, r.top()),
                            QPoint(r.right(), r.top() + fold), r.bottomRight(), r.bottomLeft()});
    p.setPen(QColor(0x40, 0x50, 0x70));
    p.setBrush(Qt::white);
    p.drawPolygon(outline);
    p.setPen(QColor(0x50, 0x80, 0xC0));
    // Text lines run on every second pixel row, from three below the top to two above the bottom.
    for (int y = r.top() + 3; y <= r.bottom() - 2; y += 2)
        p.drawLine(r.left() + 2, y, r.right() - 2, y);
}

QPixmap Blank() {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

} // namespace

QList<QPixmap> KXRListingIcons() {
    QPixmap copy = Blank();
    {
        // Each painter lives in its own scope, so it finishes before the pixmap is copied into the
        // returned list.
        QPainter p(&copy);
        DrawPage(p, QRect(1, 1, 9, 11));
        DrawPage(p, QRect(5, 4, 9, 11));
    }
    QPixmap selectAll = Blank();
    {
        QPainter p(&selectAll);
        DrawPage(p, QRect(4, 3, 8, 10));
        QPen dashed(QColor(0x20, 0x20, 0x20));
        dashed.setStyle(Qt::DotLine);
        p.setPen(dashed);
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRect(1, 0, 14, 15));
    }
    return {copy, selectAll};
}

} // namespace vantrel
