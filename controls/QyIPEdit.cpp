/*
 * Edits an IPv4 address as four single-line fields joined by dot labels, each limited to one octet
 * by a shared validator. The frame's event filter and each field's textEdited handler move focus
 * between fields as an address is typed. FAdvanced links the two: set when a third digit jumps to
 * the next field, it makes a dot typed right after be swallowed without a second move.
 * ParseIPString and FormatIPString convert between text and four octets, and the getters read the
 * fields' text directly.
 */
#include "controls/QyIPEdit.h"

#include <stdexcept>
#include <utility>

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QStringList>

namespace vantrel {

namespace {

// One octet: 0 to 255 without leading zeros; an empty field is allowed while typing.
const QRegularExpression& OctetPattern() {
    // Unanchored: the validator matches it against the whole field, and ParseIPString wraps it
    // with anchoredPattern.
    static const QRegularExpression re(
        QStringLiteral("(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])"));
    return re;
}

} // namespace

TQyIPEdit::TQyIPEdit(QWidget* AParent) : QFrame(AParent) {
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Sunken);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 1, 2, 1);
    layout->setSpacing(0);
    // One validator, owned by the frame, serves all four fields.
    auto* validator = new QRegularExpressionValidator(OctetPattern(), this);
    for (std::size_t i = 0; i < FFields.size(); ++i) {
        if (i > 0) {
            auto* dot = new QLabel(QStringLiteral("."), this);
            dot->setBackgroundRole(QPalette::Base);
            layout->addWidget(dot);
        }
        auto* field = new QLineEdit(QStringLiteral("0"), this);
        field->setObjectName(QStringLiteral("octet%1").arg(i + 1));
        field->setFrame(false);
        field->setAlignment(Qt::AlignCenter);
        field->setMaxLength(3);
        field->setValidator(validator);
        // The frame sees each field's key presses first; see eventFilter.
        field->installEventFilter(this);
        // Three digits complete an octet: typing goes on in the next field.
        connect(field, &QLineEdit::textEdited, this, [this, i, field](const QString& text) {
            // Jumps only with the cursor after a third digit, as after typing "192"; the last
            // field has no next one.
            if (text.size() == 3 && field->cursorPosition() == 3 && i + 1 < FFields.size()) {
                FFields[i + 1]->setFocus();
                FFields[i + 1]->selectAll();
                // Records the jump so that a dot typed immediately after is not a second move.
                FAdvanced = true;
            }
        });
        layout->addWidget(field, 1);
        FFields[i] = field;
    }
    // Focus given to the frame goes to the first octet.
    setFocusProxy(FFields[0]);
}

std::uint8_t TQyIPEdit::Octet(int APosition) const {
    // Positions are counted from 1.
    if (APosition < 1 || APosition > 4) throw std::out_of_range("IP octet position must be 1 to 4");
    // An empty field reads as 0, since toUInt gives 0 on failure.
    return static_cast<std::uint8_t>(
        FFields[static_cast<std::size_t>(APosition - 1)]->text().toUInt());
}

TIPOctets TQyIPEdit::Octets() const { return {Octet(1), Octet(2), Octet(3), Octet(4)}; }

void TQyIPEdit::SetOctets(const TIPOctets& AOctets) {
    for (std::size_t i = 0; i < FFields.size(); ++i)
        FFields[i]->setText(QString::number(AOctets[i]));
}

QString TQyIPEdit::IPString() const { return FormatIPString(Octets()); }

bool TQyIPEdit::SetIPString(const QString& AText) {
    const auto octets = ParseIPString(AText);
    if (!octets) return false;
    SetOctets(*octets);
    return true;
}

std::optional<TIPOctets> TQyIPEdit::ParseIPString(const QString& AText) {
    const QStringList parts = AText.split(QLatin1Char('.'));
    // "1.2.3" and "1.2.3.4." both fail here: the trailing dot makes a fifth, empty part.
    if (parts.size() != 4) return std::nullopt;
    // Anchored, so "01" or "256" cannot pass by matching only part of the text.
    const QRegularExpression whole(QRegularExpression::anchoredPattern(OctetPattern().pattern()));
    TIPOctets octets{};
    for (int i = 0; i < 4; ++i) {
        if (parts[i].isEmpty() || !whole.match(parts[i]).hasMatch()) return std::nullopt;
        octets[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(parts[i].toUInt());
    }
    return octets;
}

QString TQyIPEdit::FormatIPString(const TIPOctets& AOctets) {
    return QStringLiteral("%1.%2.%3.%4")
        .arg(AOctets[0])
        .arg(AOctets[1])
        .arg(AOctets[2])
        .arg(AOctets[3]);
}

int TQyIPEdit::FieldIndex(const QObject* AField) const {
    for (std::size_t i = 0; i < FFields.size(); ++i)
        if (FFields[i] == AField) return static_cast<int>(i);
    return -1;
}

bool TQyIPEdit::eventFilter(QObject* AWatched, QEvent* AEvent) {
    const int index = FieldIndex(AWatched);
    // Events of other objects and anything but key presses go on unchanged.
    if (index < 0 || AEvent->type() != QEvent::KeyPress)
        return QFrame::eventFilter(AWatched, AEvent);
    const auto* key = static_cast<QKeyEvent*>(AEvent);
    // Any key press in a field clears the flag, so only the key right after an auto-jump sees it
    // set.
    const bool advanced = std::exchange(FAdvanced, false);
    QLineEdit* field = FFields[static_cast<std::size_t>(index)];
    auto moveTo = [this](int i, bool atEnd) {
        QLineEdit* target = FFields[static_cast<std::size_t>(i)];
        target->setFocus();
        target->setCursorPosition(atEnd ? static_cast<int>(target->text().size()) : 0);
        return true;
    };
    // With a selection, arrows and Backspace act on the selection instead of moving to another
    // field.
    const bool atStart = field->cursorPosition() == 0 && !field->hasSelectedText();
    const bool atEnd = field->cursorPosition() == field->text().size() && !field->hasSelectedText();
    // The dot moves on to the next octet, as typing an address naturally does.
    if (key->text() == QLatin1String(".")) {
        // The dot is always swallowed; it moves on only from a filled field before the last, and
        // not right after an auto-jump.
        if (!advanced && index < 3 && !field->text().isEmpty()) {
            FFields[static_cast<std::size_t>(index + 1)]->setFocus();
            FFields[static_cast<std::size_t>(index + 1)]->selectAll();
        }
        return true;
    }
    // Backspace or Left at the start goes to the end of the previous field without deleting
    // anything.
    if ((key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Left) && atStart && index > 0)
        return moveTo(index - 1, true);
    // Right at the end goes to the start of the next field.
    if (key->key() == Qt::Key_Right && atEnd && index < 3) return moveTo(index + 1, false);
    return QFrame::eventFilter(AWatched, AEvent);
}

} // namespace vantrel
