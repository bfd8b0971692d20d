#include "tools/receiver/FileSource.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <system_error>

#include "platform/system/PrivateFile.h"

namespace vantrel::receiver {
namespace {

// NAME.N as NAME and N; any other name as itself and 0.
std::pair<std::string, unsigned long> RotationOf(const std::string& file) {
    const std::size_t dot = file.find_last_of('.');
    if (dot == std::string::npos || dot + 1 == file.size() || file.size() - dot > 7 ||
        file.find_first_not_of("0123456789", dot + 1) != std::string::npos)
        return {file, 0};
    return {file.substr(0, dot), std::stoul(file.substr(dot + 1))};
}

// The files a writer rotated path into after the file of identity old, oldest first: NAME.N
// down to NAME.1 up to where old now stands, or all of them when old is gone (the oldest go
// first).
std::vector<std::string> RotatedSince(const std::string& path, std::uint64_t old) {
    std::vector<std::string> newer;
    for (unsigned long n = 1;; ++n) {
        const std::string rotated = path + "." + std::to_string(n);
        const std::uint64_t identity = FileIdentity(rotated);
        if (identity == 0 || identity == old) break;
        newer.insert(newer.begin(), rotated);
    }
    return newer;
}

} // namespace

std::vector<std::string> OrderRotatedFiles(const std::vector<std::string>& files) {
    std::vector<std::string> bases;
    std::map<std::string, std::vector<std::pair<unsigned long, std::string>>> byBase;
    for (const std::string& file : files) {
        auto [base, n] = RotationOf(file);
        auto& group = byBase[base];
        if (group.empty()) bases.push_back(base);
        group.emplace_back(n, file);
    }
    std::vector<std::string> ordered;
    for (const std::string& base : bases) {
        auto& group = byBase[base];
        // The plain name (0) is the newest: .2 before .1 before it.
        std::stable_sort(group.begin(), group.end(),
                         [](const auto& x, const auto& y) { return x.first > y.first; });
        for (auto& entry : group) ordered.push_back(std::move(entry.second));
    }
    return ordered;
}

std::vector<std::string> RotatedSet(const std::string& path) {
    std::vector<std::string> files{path};
    const std::filesystem::path file(path);
    const std::string name = file.filename().string();
    std::error_code error;
    for (std::filesystem::directory_iterator
             at(file.has_parent_path() ? file.parent_path() : std::filesystem::path("."), error),
         end;
         !error && at != end; at.increment(error)) {
        const std::string sibling = at->path().filename().string();
        if (const auto [base, n] = RotationOf(sibling); n > 0 && base == name)
            files.push_back(path + sibling.substr(name.size()));
    }
    return OrderRotatedFiles(files);
}

TFileSource::TFileSource(std::vector<std::string> files, bool follow, TReport report)
    : FFiles(OrderRotatedFiles(files)), FFollow(follow), FReport(std::move(report)) {
    FEnded = !OpenNext();
}

bool TFileSource::OpenNext() {
    while (FNext < FFiles.size()) {
        FPath = FFiles[FNext++];
        FReader = std::make_unique<TFrameFileReader>(FPath);
        if (FReader->Error().empty()) return true;
        // A followed file that is not there yet is waited for.
        if (FFollow && FNext == FFiles.size()) {
            FReader.reset();
            return true;
        }
        FReport(FReader->Error());
        FFailed = true;
    }
    FReader.reset();
    return false;
}

// The followed name now stands for another file than the one being read.
bool TFileSource::Rotated() {
    const std::uint64_t now = FileIdentity(FPath);
    return now != 0 && (FReader == nullptr || now != FReader->Identity());
}

// The current file is read to its end: what stopped it is reported unless it is the cut last
// frame of a file a writer may still finish.
void TFileSource::Finish() {
    if (FReader->Truncated()) {
        FReport(FPath + ": " + FReader->Error());
    } else if (!FReader->Error().empty()) {
        FReport(FPath + ": " + FReader->Error());
        FFailed = true;
    }
}

std::size_t TFileSource::Read(const TSink& sink, std::size_t maxFrames, std::size_t maxBytes) {
    std::size_t frames = 0, bytes = 0;
    while (!FEnded && bytes < maxBytes && frames < maxFrames) {
        if (FReader == nullptr) { // a followed file that is not there yet
            if (!Rotated()) break;
            FReader = std::make_unique<TFrameFileReader>(FPath);
            continue;
        }
        if (FReader->Next(FFrame)) {
            sink(FFrame.data(), FFrame.size());
            ++frames;
            bytes += FFrame.size() + FrameHeadSize;
            continue;
        }
        // A followed file at its end for now (a cut frame: its writer is still at it), until
        // a new file takes its name: then the old one is complete and is read to its end, and
        // the files the writer rotated it through since (when it rotated more than once while
        // nobody looked) before the new one.
        if (FFollow && FNext == FFiles.size() &&
            (FReader->Error().empty() || FReader->Truncated())) {
            if (!Rotated()) break;
            while (FReader->Next(FFrame)) {
                sink(FFrame.data(), FFrame.size());
                ++frames;
            }
            Finish();
            const std::vector<std::string> missed = RotatedSince(FPath, FReader->Identity());
            FFiles.insert(FFiles.end() - 1, missed.begin(), missed.end());
            FNext = FFiles.size() - 1 - missed.size();
            if (!OpenNext()) FEnded = true;
            continue;
        }
        Finish();
        if (!OpenNext()) FEnded = true;
    }
    return frames;
}

} // namespace vantrel::receiver
