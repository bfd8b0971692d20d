/*
 * Two QLabel setups: a rich-text label that wraps and aligns top-left, and a fixed-size picture
 * box that scales its pixmap to fill it.
 */
#include "controls/QyHTMLLabel.h"

namespace vantrel {

TQyHTMLLabel::TQyHTMLLabel(const QString& AText, QWidget* AParent) : QLabel(AParent) {
    setTextFormat(Qt::RichText);
    setWordWrap(true);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setText(AText);
}

TQyImage::TQyImage(QSize ASize, QWidget* AParent) : QLabel(AParent) {
    setFixedSize(ASize);
    setScaledContents(true);
}

} // namespace vantrel
