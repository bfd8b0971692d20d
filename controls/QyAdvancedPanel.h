#pragma once
// A panel with a caption bar: bold caption on a vertical gradient from the button face colour
// to the highlight colour. Children go into the area below the bar.
#include <QWidget>

namespace vantrel {

/// Caption panel; its contents margins keep laid-out children below the caption bar.
class TQyAdvancedPanel : public QWidget {
    Q_OBJECT
public:
    explicit TQyAdvancedPanel(const QString& ACaption, QWidget* AParent = nullptr);

    const QString& Caption() const { return FCaption; }
    void SetCaption(const QString& ACaption);
    /// Height of the caption bar in pixels.
    int CaptionHeight() const;

protected:
    void paintEvent(QPaintEvent* AEvent) override;
    void changeEvent(QEvent* AEvent) override;

private:
    QFont CaptionFont() const;
    void UpdateMargins();

    QString FCaption;
};

} // namespace vantrel
