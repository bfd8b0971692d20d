#pragma once
// The listings of the demo window: the calls each page makes, in C++.

namespace vantrel {

/// The general-logging page's calls: the six watches, then the six sends.
extern const char* const KXRGeneralListing;
/// The handler of "Raise && Send" and the severity sends.
extern const char* const KXRErrorListing;
/// The memo's message handler and the hook component's set-up.
extern const char* const KXRMessageListing;
/// The sample-file sends and the system-information, screenshot and heap-status sends.
extern const char* const KXRInformationListing;
/// The division of "Raise && Send", as its label repeats it.
extern const char* const KXRDivisionStatement;

} // namespace vantrel
