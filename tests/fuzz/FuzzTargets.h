#pragma once
// The fuzz targets: one entry function per parser that takes outside input. Each takes any
// bytes, must neither crash nor raise anything but the library's own errors, and aborts when
// a property that must hold for every input is broken. The libFuzzer programs and the corpus
// regression test call the same functions.
#include <cstddef>
#include <cstdint>

namespace vantrel::fuzz {

/// TKXRLogMessage::LoadFromStream; a loaded message saved and loaded again saves the same bytes.
int FuzzMessage(const std::uint8_t* AData, std::size_t ASize);
/// The receiving window's frame reader; the items do not depend on how the bytes are cut.
int FuzzFrames(const std::uint8_t* AData, std::size_t ASize);
/// Format: a format text and arguments described by the input.
int FuzzFormat(const std::uint8_t* AData, std::size_t ASize);
/// TKXRLogManager::AddSession with the input as the connect string, on a private manager.
int FuzzConnectString(const std::uint8_t* AData, std::size_t ASize);
/// TKXRWMCopyDataTransport::SetParameters; the text it reads back sets the same class and name.
int FuzzParameters(const std::uint8_t* AData, std::size_t ASize);
/// TKXRLogManager::LoadConfig of a file holding the input, on a private manager.
int FuzzConfig(const std::uint8_t* AData, std::size_t ASize);
/// TKXRMemIniFile reading a file that holds the input.
int FuzzIni(const std::uint8_t* AData, std::size_t ASize);
/// TStringList::LoadFromStream with or without a byte-order mark; saving and loading again
/// saves the same bytes.
int FuzzStringList(const std::uint8_t* AData, std::size_t ASize);
/// The console's handling of a series of frames, in text and in JSON.
int FuzzConsole(const std::uint8_t* AData, std::size_t ASize);

/// A target's corpus folder name and its entry function.
struct TFuzzTarget {
    const char* Name;
    int (*Entry)(const std::uint8_t*, std::size_t);
};

inline constexpr TFuzzTarget FuzzTargets[] = {
    {"message", FuzzMessage},
    {"frames", FuzzFrames},
    {"format", FuzzFormat},
    {"connect_string", FuzzConnectString},
    {"parameters", FuzzParameters},
    {"config", FuzzConfig},
    {"ini", FuzzIni},
    {"string_list", FuzzStringList},
    {"console", FuzzConsole},
};

} // namespace vantrel::fuzz
