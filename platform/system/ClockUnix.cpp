#include <vantrel/platform/system/Clock.h>

#include <pthread.h>

#include <ctime>
#include <mutex>

namespace vantrel {
namespace {

// The C library reads the time zone under a lock of its own. A fork while another thread holds
// it would leave the child that lock held for good, and the child's first local time would
// hang: the process forks only while no thread of ours reads the zone.
std::mutex ZoneLock;
[[maybe_unused]] const int ZoneForkGuard =
    ::pthread_atfork([] { ZoneLock.lock(); }, [] { ZoneLock.unlock(); }, [] { ZoneLock.unlock(); });

} // namespace

TDateTime Now() {
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    // localtime_r takes a process-wide lock and re-reads the time zone; the offset only
    // changes at whole minutes, so each thread asks once a minute.
    thread_local time_t cachedMinute = -1;
    thread_local long cachedOffset = 0;
    const time_t minute = ts.tv_sec / 60;
    if (minute != cachedMinute) {
        tm local{};
        {
            const std::lock_guard lock(ZoneLock);
            ::localtime_r(&ts.tv_sec, &local);
        }
        cachedOffset = local.tm_gmtoff;
        cachedMinute = minute;
    }
    const long long ms =
        (static_cast<long long>(ts.tv_sec) + cachedOffset) * 1000 + ts.tv_nsec / 1000000;
    return UnixDateDelta + static_cast<double>(ms) / 86400000.0;
}

} // namespace vantrel
