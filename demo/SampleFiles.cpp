#include "demo/SampleFiles.h"

#include <filesystem>
#include <system_error>

#include <vantrel/platform/rtl/Exception.h>

namespace vantrel {

namespace {

bool Wildcard(std::u16string_view AName, std::u16string_view AMask) {
    // Greedy matching with a single back-track point: the last "*" seen.
    std::size_t n = 0, m = 0, starMask = std::u16string_view::npos, starName = 0;
    while (n < AName.size()) {
        if (m < AMask.size() && (AMask[m] == u'?' || AMask[m] == AName[n])) {
            ++n;
            ++m;
        } else if (m < AMask.size() && AMask[m] == u'*') {
            starMask = m++;
            starName = n;
        } else if (starMask != std::u16string_view::npos) {
            m = starMask + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (m < AMask.size() && AMask[m] == u'*') ++m;
    return m == AMask.size();
}

} // namespace

bool MatchesMask(const UnicodeString& AName, const UnicodeString& AMask) {
    const std::u16string_view mask = AMask.u16();
    if (Wildcard(AName.u16(), mask)) return true;
    return mask.ends_with(u".*") && AName.Pos(u'.') < 0 &&
           Wildcard(AName.u16(), mask.substr(0, mask.size() - 2));
}

void ListFolder(const UnicodeString& AFolder, bool ARecursive, TStrings& AList,
                const UnicodeString& AMask) {
    UnicodeString folder = AFolder;
    if (!folder.IsEmpty() && folder[static_cast<std::size_t>(folder.Length() - 1)] == u'/')
        folder = folder.SubString(0, folder.Length() - 1);
    std::error_code ec;
    std::filesystem::directory_iterator it(std::filesystem::path(folder.ToUtf8()), ec);
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        const UnicodeString name(it->path().filename().string());
        if (!MatchesMask(name, AMask)) continue;
        const UnicodeString path = folder + u"/" + name;
        std::error_code kindError;
        if (ARecursive && it->is_directory(kindError))
            ListFolder(path, true, AList, u"*");
        else
            AList.Add(path);
    }
}

void RaiseEmptyFolder(const UnicodeString& AFolder) {
    std::error_code ec;
    const std::filesystem::path folder =
        std::filesystem::absolute(std::filesystem::path(AFolder.ToUtf8()), ec);
    const UnicodeString name(folder.lexically_normal().string());
    if (!std::filesystem::is_directory(folder, ec))
        throw EFOpenError(FormatMessageText("Cannot open folder %s", {name}));
    throw EFOpenError(FormatMessageText("No files in %s", {name}));
}

UnicodeString SampleFileName(const UnicodeString& APath) {
    const std::size_t slash = APath.u16().rfind(u'/');
    return slash == std::u16string::npos ? APath : APath.SubString(static_cast<int>(slash + 1));
}

UnicodeString SampleSchemeName(const UnicodeString& AFileName) {
    const int dot = AFileName.Pos(u'.');
    return dot < 0 ? UnicodeString() : AFileName.SubString(0, dot);
}

std::int32_t BinaryPayloadSize(const UnicodeString& AText) {
    const std::size_t nul = AText.u16().find(u'\0');
    const std::size_t units = nul == std::u16string::npos ? AText.u16().size() : nul;
    return static_cast<std::int32_t>(units * 2);
}

} // namespace vantrel
