#pragma once
// The help text of a page: a word-wrapping label that renders simple HTML mark-up, and the
// small picture box that goes beside it.
#include <QLabel>

namespace vantrel {

/// Word-wrapping label; its text may carry simple HTML mark-up.
class TQyHTMLLabel : public QLabel {
    Q_OBJECT
public:
    explicit TQyHTMLLabel(const QString& AText, QWidget* AParent = nullptr);
};

/// A picture box of a fixed size; empty until a picture is set with setPixmap().
class TQyImage : public QLabel {
    Q_OBJECT
public:
    TQyImage(QSize ASize, QWidget* AParent = nullptr);
};

} // namespace vantrel
