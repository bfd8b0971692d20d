/*
 * Converts between text and an integer amount scaled by 10 000, with decimal and thousands
 * separators read from the format settings at each call, and draws the currency symbol in a left
 * text margin. The validator and TextToCurrency match the same expression from AmountShape, so
 * what typing accepts and what parses agree. Value parses the current text and SetValue formats
 * with CurrencyToText; editingFinished runs both to rewrite whatever the user typed in the usual
 * form.
 */
#include "controls/QyCurrencyEdit.h"

#include <algorithm>
#include <limits>

#include <QPainter>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QValidator>

#include <vantrel/platform/rtl/SysUtils.h>

namespace vantrel {

namespace {

QString DecimalSeparator() {
    return QString::fromStdU16String(FormatSettings().DecimalSeparator.u16());
}

QString ThousandSeparator() {
    return QString::fromStdU16String(FormatSettings().ThousandSeparator.u16());
}

// Sign, whole digits with thousands separators among them, decimals; by the separators of the
// moment. A blank separator is also typed as a plain or a no-break space.
QRegularExpression AmountShape() {
    QString group;
    const QString thousands = ThousandSeparator();
    // With an empty thousands separator the group stays empty and the whole part takes plain
    // digits only.
    if (!thousands.isEmpty()) {
        group = QLatin1Char('|') + QRegularExpression::escape(thousands);
        if (thousands.size() == 1 && thousands[0].isSpace())
            group += QStringLiteral("| |\\x{00A0}");
    }
    // Capture 1 is the sign, 2 the digits with separators, which may sit anywhere among them, 3 up
    // to four decimals. With "," and ".", "-1,234.5" gives "-", "1,234" and "5".
    return QRegularExpression(QStringLiteral("^(-?)((?:[0-9]%1)*)(?:%2([0-9]{0,4}))?$")
                                  .arg(group, QRegularExpression::escape(DecimalSeparator())));
}

// Accepts amounts and the prefixes of amounts that typing passes through: "-", digits ending in
// the decimal separator.
class TCurrencyValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& AInput, int&) const override {
        const auto m = AmountShape().match(AInput);
        if (!m.hasMatch()) return Invalid;
        // A match that is not an amount is a prefix such as "", "-" or "-." and stays
        // Intermediate.
        if (TQyCurrencyEdit::TextToCurrency(AInput)) return Acceptable;
        // Digits present but no amount: out of range.
        return std::ranges::none_of(AInput, [](QChar c) { return c.isDigit(); }) ? Intermediate
                                                                                 : Invalid;
    }
};

} // namespace

TQyCurrencyEdit::TQyCurrencyEdit(QWidget* AParent) : QLineEdit(AParent) {
    setValidator(new TCurrencyValidator(this));
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The edit starts with zero shown, such as "0.00" when the decimal separator is ".".
    SetValue(0);
    // The shown text is brought back to its usual form once the user is done.
    connect(this, &QLineEdit::editingFinished, this, [this] { SetValue(Value()); });
}

std::int64_t TQyCurrencyEdit::Value() const { return TextToCurrency(text()).value_or(0); }

void TQyCurrencyEdit::SetValue(std::int64_t AValue) { setText(CurrencyToText(AValue)); }

void TQyCurrencyEdit::SetCurrencySymbol(const QString& ASymbol) {
    FCurrencySymbol = ASymbol;
    UpdateMargins();
    update();
}

std::optional<std::int64_t> TQyCurrencyEdit::TextToCurrency(const QString& AText) {
    const auto m = AmountShape().match(AText);
    if (!m.hasMatch()) return std::nullopt;
    QString whole = m.captured(2);
    // Drops the thousands separators, leaving digits only.
    whole.removeIf([](QChar c) { return !c.isDigit(); });
    QString fraction = m.captured(3);
    // A sign or a separator alone is no amount.
    if (whole.isEmpty() && fraction.isEmpty()) return std::nullopt;
    // Pads the decimals to four places: "1.5" gives "15000".
    fraction = fraction.leftJustified(4, QLatin1Char('0'));
    // Accumulate the magnitude negatively: the negative range is one larger.
    std::int64_t value = 0;
    for (const QChar c : whole + fraction) {
        const int digit = c.digitValue();
        // Truncation toward zero makes this bound the ceiling, so value * 10 - digit can never
        // fall below the 64-bit minimum.
        if (value < (std::numeric_limits<std::int64_t>::min() + digit) / 10) return std::nullopt;
        value = value * 10 - digit;
    }
    if (m.captured(1).isEmpty()) {
        // "922337203685477.5808" reaches the minimum; only with a leading "-" is it in range.
        if (value == std::numeric_limits<std::int64_t>::min()) return std::nullopt;
        value = -value;
    }
    return value;
}

QString TQyCurrencyEdit::CurrencyToText(std::int64_t AValue) {
    const bool negative = AValue < 0;
    const std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(AValue) : static_cast<std::uint64_t>(AValue);
    QString fraction = QString::number(magnitude % 10000).rightJustified(4, QLatin1Char('0'));
    while (fraction.size() > 2 && fraction.endsWith(QLatin1Char('0'))) fraction.chop(1);
    QString whole = QString::number(magnitude / 10000);
    const QString thousands = ThousandSeparator();
    if (!thousands.isEmpty())
        for (qsizetype i = whole.size() - 3; i > 0; i -= 3) whole.insert(i, thousands);
    return (negative ? QStringLiteral("-") : QString()) + whole + DecimalSeparator() + fraction;
}

void TQyCurrencyEdit::UpdateMargins() {
    const int width = FCurrencySymbol.isEmpty()
                          ? 0
                          : fontMetrics().horizontalAdvance(FCurrencySymbol + QLatin1Char(' '));
    setTextMargins(width, 0, 0, 0);
}

void TQyCurrencyEdit::paintEvent(QPaintEvent* AEvent) {
    QLineEdit::paintEvent(AEvent);
    if (FCurrencySymbol.isEmpty()) return;
    QStyleOptionFrame option;
    initStyleOption(&option);
    // The symbol is drawn at the left of the contents area, in the space UpdateMargins reserved,
    // with the enabled or disabled text colour.
    const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
    QPainter painter(this);
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
    painter.drawText(contents.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                     FCurrencySymbol);
}

} // namespace vantrel
