/*
 * Sends flow messages: entering and leaving methods, processes and threads, time marks, and
 * counter changes. Most methods pass a fixed verb as the message name and the caller's name as its
 * value. IncCounter and DecCounter instead send the counter's name with the delta, formatted by
 * IntegerText. The verbs are function-local statics, so each is built on its first use and shared
 * after that.
 */
#include <vantrel/log/session/KXRLogSession.h>

#include <string>

#include <vantrel/log/core/KXRLogWire.h>

namespace vantrel {
namespace {

// The verbs are made once, not on every call.
#define VANTREL_VERB(verb)                                                                         \
    const UnicodeString& verb##Verb() {                                                            \
        static const UnicodeString text = u"" #verb;                                               \
        return text;                                                                               \
    }
// A receiver nests by the prefix of the enter and leave verbs.
#define VANTREL_FLOW_VERB(prefix, what)                                                            \
    const UnicodeString& prefix##what##Verb() {                                                    \
        static const UnicodeString text = std::string(KXR##prefix##Prefix) + #what;                \
        return text;                                                                               \
    }
// VANTREL_FLOW_VERB(Enter, Method) defines EnterMethodVerb(), whose text is KXREnterPrefix
// followed by "Method". Likewise, VANTREL_VERB(TimeMark) below defines TimeMarkVerb() with the
// text "TimeMark".
VANTREL_FLOW_VERB(Enter, Method)
VANTREL_FLOW_VERB(Leave, Method)
VANTREL_FLOW_VERB(Enter, Process)
VANTREL_FLOW_VERB(Leave, Process)
VANTREL_FLOW_VERB(Enter, Thread)
VANTREL_FLOW_VERB(Leave, Thread)
#undef VANTREL_FLOW_VERB
VANTREL_VERB(TimeMark)
VANTREL_VERB(CreateCounter)
VANTREL_VERB(DeleteCounter)
VANTREL_VERB(TouchCounter)
VANTREL_VERB(ReleaseCounter)
#undef VANTREL_VERB

} // namespace

void TKXRLogSession::EnterMethod(const TKXRLogLevel* ALogLevel, const UnicodeString& AName) {
    // EnterMethod and LeaveMethod with the same AName differ only in the verb, and so only in its
    // prefix.
    SendCustomString(ALogLevel, EnterMethodVerb(), AName, mtFlowMessage, stFlow);
}

void TKXRLogSession::LeaveMethod(const TKXRLogLevel* ALogLevel, const UnicodeString& AName) {
    SendCustomString(ALogLevel, LeaveMethodVerb(), AName, mtFlowMessage, stFlow);
}

void TKXRLogSession::EnterProcess(const TKXRLogLevel* ALogLevel, const UnicodeString& AName) {
    SendCustomString(ALogLevel, EnterProcessVerb(), AName, mtFlowMessage, stFlow);
}

void TKXRLogSession::LeaveProcess(const TKXRLogLevel* ALogLevel, const UnicodeString& AName) {
    SendCustomString(ALogLevel, LeaveProcessVerb(), AName, mtFlowMessage, stFlow);
}

void TKXRLogSession::EnterThread(const TKXRLogLevel* ALogLevel, const UnicodeString& AName) {
    SendCustomString(ALogLevel, EnterThreadVerb(), AName, mtFlowMessage, stFlow);
}

void TKXRLogSession::LeaveThread(const TKXRLogLevel* ALogLevel, const UnicodeString& AName) {
    SendCustomString(ALogLevel, LeaveThreadVerb(), AName, mtFlowMessage, stFlow);
}

void TKXRLogSession::TimeMark(const TKXRLogLevel* ALogLevel, const UnicodeString& AName) {
    // A time mark travels as a flow message but has its own subtype, stTimeMark.
    SendCustomString(ALogLevel, TimeMarkVerb(), AName, mtFlowMessage, stTimeMark);
}

void TKXRLogSession::CreateCounter(const TKXRLogLevel* ALogLevel, const UnicodeString& AName) {
    // Create and delete carry stCounter, while touch and release below carry the plain flow
    // subtype stFlow.
    SendCustomString(ALogLevel, CreateCounterVerb(), AName, mtFlowMessage, stCounter);
}

void TKXRLogSession::DeleteCounter(const TKXRLogLevel* ALogLevel, const UnicodeString& AName) {
    SendCustomString(ALogLevel, DeleteCounterVerb(), AName, mtFlowMessage, stCounter);
}

void TKXRLogSession::IncCounter(const TKXRLogLevel* ALogLevel, const UnicodeString& AName,
                                std::int32_t ADelta) {
    // Here the counter's name is the message name and the delta is the value, with IntegerText
    // passed as its formatter. For example, a delta of 3 on "Jobs" sends "Jobs" with "3".
    // DecCounter differs only in the subtype stDecCounter.
    SendCustomValue(ALogLevel, AName, ADelta, &IntegerText, mtFlowMessage, stIncCounter);
}

void TKXRLogSession::DecCounter(const TKXRLogLevel* ALogLevel, const UnicodeString& AName,
                                std::int32_t ADelta) {
    SendCustomValue(ALogLevel, AName, ADelta, &IntegerText, mtFlowMessage, stDecCounter);
}

void TKXRLogSession::TouchCounter(const TKXRLogLevel* ALogLevel, const UnicodeString& AName) {
    SendCustomString(ALogLevel, TouchCounterVerb(), AName, mtFlowMessage, stFlow);
}

void TKXRLogSession::ReleaseCounter(const TKXRLogLevel* ALogLevel, const UnicodeString& AName) {
    SendCustomString(ALogLevel, ReleaseCounterVerb(), AName, mtFlowMessage, stFlow);
}

} // namespace vantrel
