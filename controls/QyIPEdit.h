#pragma once
// An edit for an IPv4 address: four octet fields separated by dots.
#include <array>
#include <cstdint>
#include <optional>

#include <QFrame>
#include <QString>

class QLineEdit;

namespace vantrel {

/// Four octets of an IPv4 address.
using TIPOctets = std::array<std::uint8_t, 4>;

/// IPv4 address edit; an empty field counts as 0.
class TQyIPEdit : public QFrame {
    Q_OBJECT
public:
    explicit TQyIPEdit(QWidget* AParent = nullptr);

    /// The octet at position 1 to 4; raises std::out_of_range for another position.
    std::uint8_t Octet(int APosition) const;
    /// The four octets in order.
    TIPOctets Octets() const;
    void SetOctets(const TIPOctets& AOctets);
    /// "a.b.c.d".
    QString IPString() const;
    /// Takes "a.b.c.d"; false, and nothing changes, when the text is not four octets 0 to 255.
    bool SetIPString(const QString& AText);

    /// The octets of "a.b.c.d" (decimal, 0 to 255, no leading zeros, no blanks); none otherwise.
    static std::optional<TIPOctets> ParseIPString(const QString& AText);
    /// "a.b.c.d" of four octets.
    static QString FormatIPString(const TIPOctets& AOctets);

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    int FieldIndex(const QObject* AField) const;

    std::array<QLineEdit*, 4> FFields{};
    /// Set when a third digit moved typing on: the dot the user types next is already done.
    bool FAdvanced = false;
};

} // namespace vantrel
