#pragma once
// What the fuzz targets share: reading the input as text, files that hold the input, and
// checks of properties.
#include <cstddef>
#include <cstdint>
#include <string>

#include <vantrel/platform/rtl/UnicodeString.h>

namespace vantrel::fuzz {

/// The input as text: UTF-16 LE after a UTF-16 LE byte-order mark (so that unpaired
/// surrogates can be reached), else UTF-8 with ill-formed sequences replaced.
UnicodeString TextOf(const std::uint8_t* AData, std::size_t ASize);

/// Replaces the content of a file of this process (one per suffix, removed at exit) with the
/// input; returns its path.
std::string WriteInputFile(const std::uint8_t* AData, std::size_t ASize,
                           const std::string& ASuffix);

/// Reports a broken property and aborts: a finding.
[[noreturn]] void Violated(const char* AWhat);
inline void Check(bool AHolds, const char* AWhat) {
    if (!AHolds) Violated(AWhat);
}

} // namespace vantrel::fuzz
