// The parts of window messaging that are the same on every platform.
#include "platform/winmsg/WinMsg.h"

namespace vantrel {

const char* SendFailureText(TSendFailure failure) {
    switch (failure) {
    case TSendFailure::None: return "nothing was dropped";
    case TSendFailure::NoWindow: return "no console window of that class and name";
    case TSendFailure::Directory: return "the endpoint directory cannot be used";
    case TSendFailure::Hung: return "the console did not answer within the time limit";
    case TSendFailure::Refused: return "the console refused the message";
    case TSendFailure::TooLarge: return "the message is over the size limit";
    case TSendFailure::Failed: return "the connection to the console failed";
    }
    // Reached only for a value outside the listed enumerators, such as one cast from an int.
    return "";
}

void TCopyDataSender::Drop(long messages, TSendFailure why) {
    // A count of 0 or less changes neither Dropped nor LastFailure, so an empty drop never
    // overwrites the last real reason.
    if (messages <= 0) return;
    // Relaxed stores: readers on other threads see each count on its own, with no order between
    // Dropped and LastFailure.
    FStats->Dropped.fetch_add(messages, std::memory_order_relaxed);
    FStats->LastFailure.store(why, std::memory_order_relaxed);
}

} // namespace vantrel
