#pragma once
// The one include an application needs: the manager, the root session KXRLog, the levels, the
// clock, the pictures and string lists that typed operations take, and the published-property
// support for the application's own classes. A new transport needs
// <vantrel/log/core/KXRLogTransport.h>, which comes with it, as do the library's transports.
#if __cplusplus < 202002L && (!defined(_MSVC_LANG) || _MSVC_LANG < 202002L)
#error "Vantrel needs C++20 or later: compile with -std=c++20 (or newer)"
#endif
#include <vantrel/log/KXRLog.h>
#include <vantrel/log/transports/KXRLogFanOutTransport.h>
#include <vantrel/log/transports/KXRLogFileTransport.h>
#include <vantrel/log/transports/KXRLogStderrTransport.h>
#include <vantrel/log/transports/KXRLogWMCopyTransport.h>
#include <vantrel/platform/graphics/Bitmap.h>
#include <vantrel/platform/graphics/Canvas.h>
#include <vantrel/platform/graphics/Icon.h>
#include <vantrel/platform/graphics/ImageList.h>
#include <vantrel/platform/graphics/Metafile.h>
#include <vantrel/platform/rtl/Components.h>
#include <vantrel/platform/rtl/StringList.h>
#include <vantrel/platform/system/Clock.h>
