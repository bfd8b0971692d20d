#pragma once
// A logging call written straight into its thread's queue: what its message needs, the title's
// characters included, in one run of memory. The delivery thread makes the message from it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <type_traits>

#include <vantrel/log/core/KXRLogMessage.h>

#include "log/core/KXRThreads.h"

namespace vantrel {

struct TKXRLogRecord {
    /// Title characters a record holds; a longer title goes as a whole message.
    static constexpr std::size_t TitleRoom = 70;
    /// Bytes of a UTF-8 title a record holds in the same room.
    static constexpr std::size_t Utf8TitleRoom = TitleRoom * sizeof(char16_t);

    // The thread, process and stamp are the queue's and the slot's.
    const TKXRLogMessageOrigin* Origin; // kept alive by the anchor committed with the record
    std::uint32_t LogLevel;
    std::uint32_t BackgroundColor;
    alignas(4) unsigned char SubType[sizeof(TGUID)]; // a TGUID's bytes (TGUID zeroes itself)
    TKXRLogMessageType Type;
    bool HasPending;          // Pending is written only then
    bool Utf8Title;           // the title is Utf8Title's bytes, made UTF-16 by the delivery thread
    std::uint8_t TitleLength; // characters or bytes
    union {
        char16_t Title[TitleRoom];
        char Title8[Utf8TitleRoom];
    };
    TKXRLogPending Pending;

    /// The length of the title "AName=AValue" (AValue alone when AName is empty).
    static std::size_t TitleLengthOf(const UnicodeString& AName, const UnicodeString& AValue) {
        const std::size_t name = AName.u16().size();
        return name + (name != 0 ? 1 : 0) + AValue.u16().size();
    }
    // The title's writers are forced inline, as the queue's producer path is (KXRThreads.h).
    /// Writes the title; ALength from TitleLengthOf, at most TitleRoom.
    [[gnu::always_inline]] void SetTitle(const UnicodeString& AName, const UnicodeString& AValue,
                                         std::size_t ALength) {
        const std::u16string& name = AName.u16();
        const std::u16string& value = AValue.u16();
        char16_t* to = Title;
        if (!name.empty()) {
            to = CopyChars(to, name.data(), name.size());
            *to++ = u'=';
        }
        CopyChars(to, value.data(), value.size());
        TitleLength = static_cast<std::uint8_t>(ALength);
        Utf8Title = false;
    }
    /// The length of the UTF-8 title "AName=AValue" (AValue alone when AName is empty).
    static std::size_t TitleLengthOf(std::string_view AName, std::string_view AValue) {
        return AName.size() + (AName.empty() ? 0 : 1) + AValue.size();
    }
    /// Writes the UTF-8 title as it is; ALength from TitleLengthOf, at most Utf8TitleRoom.
    [[gnu::always_inline]] void SetTitle(std::string_view AName, std::string_view AValue,
                                         std::size_t ALength) {
        auto* to = reinterpret_cast<unsigned char*>(Title8);
        if (!AName.empty()) {
            to = CopyBytes(to, reinterpret_cast<const unsigned char*>(AName.data()), AName.size());
            *to++ = '=';
        }
        CopyBytes(to, reinterpret_cast<const unsigned char*>(AValue.data()), AValue.size());
        TitleLength = static_cast<std::uint8_t>(ALength);
        Utf8Title = true;
    }
    /// Copies ACount characters; short runs, as most names and values are, without a call.
    [[gnu::always_inline]] static char16_t* CopyChars(char16_t* ATo, const char16_t* AFrom,
                                                      std::size_t ACount) {
        CopyBytes(reinterpret_cast<unsigned char*>(ATo),
                  reinterpret_cast<const unsigned char*>(AFrom), ACount * sizeof(char16_t));
        return ATo + ACount;
    }
    /// Copies ABytes bytes, short runs without a call; returns the end of the copy.
    [[gnu::always_inline]] static unsigned char*
    CopyBytes(unsigned char* ATo, const unsigned char* AFrom, std::size_t ABytes) {
        // Two copies of a fixed size that overlap in the middle cover every length between.
        const auto two = [&](auto AWord) __attribute__((always_inline)) {
            std::memcpy(&AWord, AFrom, sizeof AWord);
            std::memcpy(ATo, &AWord, sizeof AWord);
            std::memcpy(&AWord, AFrom + ABytes - sizeof AWord, sizeof AWord);
            std::memcpy(ATo + ABytes - sizeof AWord, &AWord, sizeof AWord);
        };
        if (ABytes > 16)
            std::memcpy(ATo, AFrom, ABytes);
        else if (ABytes >= 8)
            two(std::uint64_t{});
        else if (ABytes >= 4)
            two(std::uint32_t{});
        else if (ABytes >= 2)
            two(std::uint16_t{});
        else if (ABytes == 1)
            *ATo = *AFrom;
        return ATo + ABytes;
    }
    /// Makes AMessage (the delivery thread's) into the message of this record, the one at the
    /// head of ALane.
    void ToMessage(TKXRLogMessage& AMessage, const TKXRSendLane& ALane) const;
};

static_assert(sizeof(TKXRLogRecord) <= TKXRThreadBuffer::InlineSize);
static_assert(offsetof(TKXRLogRecord, Pending) + sizeof(TKXRLogPending) == sizeof(TKXRLogRecord));
// Placed in a slot without writing anything.
static_assert(std::is_trivially_default_constructible_v<TKXRLogRecord>);

} // namespace vantrel
