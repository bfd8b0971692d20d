#pragma once
// An edit for a currency amount held exactly as a 64-bit integer scaled by 10 000.
#include <cstdint>
#include <optional>

#include <QLineEdit>

namespace vantrel {

/// Currency edit: shows its symbol in front of the amount, written with the decimal and thousands
/// separators of the process-wide format settings; text that is not an amount counts as 0.
class TQyCurrencyEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TQyCurrencyEdit(QWidget* AParent = nullptr);

    /// The amount times 10 000.
    std::int64_t Value() const;
    void SetValue(std::int64_t AValue);
    const QString& CurrencySymbol() const { return FCurrencySymbol; }
    void SetCurrencySymbol(const QString& ASymbol);

    /// Exact amount of "[-]digits[<decimal separator>up to four digits]" times 10 000, thousands
    /// separators among the digits ignored; none for other text or an amount outside the 64-bit
    /// range.
    static std::optional<std::int64_t> TextToCurrency(const QString& AText);
    /// The amount as the edit shows it: digits grouped by thousands, two to four decimals.
    static QString CurrencyToText(std::int64_t AValue);

protected:
    void paintEvent(QPaintEvent* AEvent) override;

private:
    void UpdateMargins();

    QString FCurrencySymbol;
};

} // namespace vantrel
