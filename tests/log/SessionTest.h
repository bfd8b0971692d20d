#pragma once
// Test fixture: a general session named "Test" that logs through a recording transport, with
// what the session tests read its messages by.
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "RecordingTransport.h"

namespace vantrel::test {

/// An operation called in its form with ALogLevel.
using LeveledCall = std::function<void(TKXRLogSession&, const TKXRLogLevel*)>;
/// An operation called in its form without ALogLevel.
using ShortCall = std::function<void(TKXRLogSession&)>;

/// The payload bytes of a message, as they are.
inline std::string Payload(const TKXRLogMessage& AMessage) {
    // Storage() has no const form; reading its bytes changes nothing.
    const auto& bytes = const_cast<TKXRLogMessage&>(AMessage).Storage().Bytes();
    return std::string(bytes.begin(), bytes.end());
}

/// The session fixture on top of another fixture (for its settings); see SessionTest.
template <class TFixture> class BasicSessionTest : public TFixture {
protected:
    TKXRLogSession& Session() { return FSession; }
    /// Waits until everything sent is delivered, then gives the messages sent so far.
    const std::vector<std::unique_ptr<TKXRLogMessage>>& Messages() {
        return FTransport->Messages();
    }
    /// Forgets the messages sent so far.
    void Clear() { FTransport->Clear(); }
    /// The one message sent since the last Clear; throws unless there is exactly one.
    TKXRLogMessage& Single() {
        const auto& messages = Messages();
        if (messages.size() != 1)
            throw std::runtime_error("expected one message, got " +
                                     std::to_string(messages.size()));
        return *messages.front();
    }

private:
    std::shared_ptr<TRecordingTransport> FTransport = std::make_shared<TRecordingTransport>();
    TKXRLogSession FSession{nullptr, "Test", FTransport};
};

using SessionTest = BasicSessionTest<::testing::Test>;

} // namespace vantrel::test
