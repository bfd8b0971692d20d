/*
 * Draws a captioned panel. The caption bar's height follows the bold caption font, and the
 * contents margins reserve that bar so laid-out children sit below it. A font change recomputes
 * the margins, and paintEvent redraws the bar, border and caption from the current palette.
 */
#include "controls/QyAdvancedPanel.h"

#include <QEvent>
#include <QLinearGradient>
#include <QPainter>

namespace vantrel {

TQyAdvancedPanel::TQyAdvancedPanel(const QString& ACaption, QWidget* AParent)
    : QWidget(AParent), FCaption(ACaption) {
    UpdateMargins();
}

void TQyAdvancedPanel::SetCaption(const QString& ACaption) {
    FCaption = ACaption;
    update();
}

QFont TQyAdvancedPanel::CaptionFont() const {
    QFont f = font();
    f.setBold(true);
    return f;
}

// Line height of the bold font plus 8 pixels of padding; a 16-pixel line gives a 24-pixel bar.
int TQyAdvancedPanel::CaptionHeight() const { return QFontMetrics(CaptionFont()).height() + 8; }

void TQyAdvancedPanel::UpdateMargins() { setContentsMargins(1, CaptionHeight() + 1, 1, 1); }

void TQyAdvancedPanel::changeEvent(QEvent* AEvent) {
    // The margins depend on the bold font's height, so they are redone whenever the widget's font
    // changes.
    if (AEvent->type() == QEvent::FontChange) UpdateMargins();
    QWidget::changeEvent(AEvent);
}

void TQyAdvancedPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect bar(0, 0, width(), CaptionHeight());
    QLinearGradient gradient(bar.topLeft(), bar.bottomLeft());
    gradient.setColorAt(0, palette().color(QPalette::Button));
    gradient.setColorAt(1, palette().color(QPalette::Highlight));
    painter.fillRect(bar, gradient);
    painter.setPen(palette().color(QPalette::Mid));
    // Shrunk by one pixel at right and bottom so the one-pixel border lies inside the widget, over
    // the one-pixel margins.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    painter.setFont(CaptionFont());
    painter.setPen(palette().color(QPalette::ButtonText));
    painter.drawText(bar.adjusted(6, 0, -6, 0), Qt::AlignLeft | Qt::AlignVCenter, FCaption);
}

} // namespace vantrel
