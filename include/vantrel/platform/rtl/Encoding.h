#pragma once
// Text encodings: UTF-16 text to bytes and back, with each encoding's byte-order mark.
#include <memory>
#include <string>
#include <string_view>

#include <vantrel/platform/rtl/UnicodeString.h>

namespace vantrel {

/// A character encoding. The shared instances live for the whole process.
class TEncoding {
public:
    virtual ~TEncoding() = default;

    /// The bytes of AText in this encoding.
    virtual std::string GetBytes(std::u16string_view AText) const = 0;
    /// The text that ABytes encode; ill-formed input becomes U+FFFD.
    virtual std::u16string GetString(std::string_view ABytes) const = 0;
    /// The byte-order mark written in front of saved text; empty when the encoding has none.
    virtual std::string_view GetPreamble() const { return {}; }

    /// The system's ANSI code page (GetACP on Windows); on Linux the code set of the user's
    /// locale (LC_ALL, LC_CTYPE, LANG; the "C" locale's when none is installed). Read once;
    /// it has no byte-order mark.
    static const TEncoding* ANSI();
    /// UTF-8 with the mark EF BB BF; unpaired surrogates are written as U+FFFD.
    static const TEncoding* UTF8();
    /// UTF-16 little-endian with the mark FF FE.
    static const TEncoding* Unicode();
    /// UTF-16 big-endian with the mark FE FF.
    static const TEncoding* BigEndianUnicode();

    /// The encoding whose byte-order mark ABytes begin with (UTF-8, UTF-16 LE or BE) and the
    /// mark's length; nullptr and 0 when they begin with none.
    static const TEncoding* GetBufferEncoding(std::string_view ABytes,
                                              std::size_t& APreambleLength);
};

/// A single- or multi-byte code set: iconv names on Linux ("ISO-8859-1", "CP1252", "UTF-8"),
/// Windows code pages on Windows ("CP1252", "ISO-8859-1", "UTF-8" or the number). Characters
/// the code set cannot hold are written as "?". No byte-order mark.
class TCodeSetEncoding : public TEncoding {
public:
    /// Raises EConvertError "Unknown code set %s" for a code set the C library does not know.
    explicit TCodeSetEncoding(std::string ACodeSet);

    std::string GetBytes(std::u16string_view AText) const override;
    std::u16string GetString(std::string_view ABytes) const override;
    /// The code set's name as given.
    const std::string& CodeSet() const { return FCodeSet; }

private:
    std::string FCodeSet;
    bool FUtf8;
};

} // namespace vantrel
