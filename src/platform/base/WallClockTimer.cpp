/*
 * Runs callbacks when the wall clock reaches a deadline, using one background thread for all
 * timers. Starting a timer puts it into a map sorted by deadline and wakes the thread through an
 * event descriptor; a pass of the thread fires what is due, arms a kernel timer for the next wake
 * and sleeps in poll(). Firing and invalidating both go through the timer's done flag, so a
 * callback runs at most once. Reporting a clock change forces a pass and, from other threads,
 * waits until it has finished.
 */
#include "platform/base/WallClockTimer.h"

#include "platform/base/Log.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <map>
#include <optional>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace km {
namespace {
std::atomic<bool> g_simulatedClock{false};
} // namespace

// The one service thread. Lock order: a timer's lock, then the service's (a callback may arm
// another timer); the service never calls into a timer while holding its own lock.
class WallClockTimerService {
public:
    static WallClockTimerService &instance()
    {
        static WallClockTimerService service;
        return service;
    }
    // Null before the first timer was armed (nothing to wake then).
    static WallClockTimerService *existing() { return s_started.load(std::memory_order_acquire); }

    void add(const std::shared_ptr<WallClockTimer> &t)
    {
        std::lock_guard lock(m_mutex);
        m_pending.emplace(t->deadline().seconds(), t);
        wake();
    }

    void remove(const WallClockTimer *t)
    {
        std::lock_guard lock(m_mutex);
        // Searched by address, since several timers can share a deadline. A timer already taken
        // out for firing is simply not found.
        for (auto it = m_pending.begin(); it != m_pending.end(); ++it)
            if (it->second.get() == t) {
                m_pending.erase(it);
                return;
            }
    }

    int count() const
    {
        std::lock_guard lock(m_mutex);
        return int(m_pending.size());
    }

    void clockDidChange()
    {
        std::unique_lock lock(m_mutex);
        wake();
        if (std::this_thread::get_id() == m_threadId)
            return; // a callback moved the clock: the next pass sees it
        // A pass notes the number it saw before firing. If this call raises m_asked from 4 to 5
        // during a pass that saw 4, that pass ends with m_handled at 4 and the wait goes on to the
        // next one. The caller must not hold a lock that a callback needs, or the pass cannot end.
        const quint64 asked = ++m_asked;
        m_cv.wait(lock, [&] { return m_handled >= asked || m_stopping; });
    }

private:
    WallClockTimerService()
    {
        m_eventFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        // An absolute timer on CLOCK_REALTIME follows changes of the system clock, so a deadline
        // stays a wall-clock time.
        m_timerFd = ::timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
        if (m_eventFd < 0 || m_timerFd < 0)
            KM_LOG_ERROR(QStringLiteral("[WallClockTimer] no timer service: %1").arg(errno));
        m_thread = std::thread([this] { loop(); });
        m_threadId = m_thread.get_id();
        s_started.store(this, std::memory_order_release);
    }

    ~WallClockTimerService()
    {
        s_started.store(nullptr, std::memory_order_release);
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
            wake();
            m_cv.notify_all();
        }
        // Joined before the descriptors are closed, because the loop still polls and reads them.
        m_thread.join();
        if (m_eventFd >= 0)
            ::close(m_eventFd);
        if (m_timerFd >= 0)
            ::close(m_timerFd);
    }

    void wake()
    {
        const quint64 one = 1;
        if (m_eventFd >= 0) {
            [[maybe_unused]] const ssize_t n = ::write(m_eventFd, &one, sizeof one);
        }
    }

    // When to wake for the earliest timers: the latest deadline that still keeps every timer due
    // by then within its leeway, so that timers close together fire in one pass.
    double nextWake() const
    {
        // Needs m_mutex held and at least one pending timer. Take deadlines 10, 12 and 14 with
        // leeways 5, 1 and 0: the bound starts at 15, 12 lowers it to 13, 14 lies beyond, so the
        // wake is at 12.
        auto it = m_pending.begin();
        double at = it->first;
        double bound = at + std::max(0.0, it->second->leeway());
        for (++it; it != m_pending.end() && it->first <= bound; ++it) {
            at = it->first;
            bound = std::min(bound, at + std::max(0.0, it->second->leeway()));
        }
        return at;
    }

    void arm(std::optional<double> at)
    {
        if (m_timerFd < 0)
            return;
        // Stays all zero when there is no deadline, which disarms the timer.
        itimerspec deadline{};
        if (at) {
            // Rounded up, so that the clock has passed the deadline when the timer fires.
            const double unix = std::max(*at + Date::kUnixOffset, 0.0);
            double whole = std::floor(unix);
            long nanos = long(std::ceil((unix - whole) * 1e9)) + 1000;
            // A fraction of 0.9999995 s gives about 1,000,000,500 ns, more than tv_nsec accepts,
            // so one second is carried and about 500 ns remain.
            if (nanos >= 1000000000L) {
                whole += 1;
                nanos -= 1000000000L;
            }
            deadline.it_value.tv_sec = time_t(std::min(whole, 9.0e15));
            deadline.it_value.tv_nsec = nanos;
            if (deadline.it_value.tv_sec == 0 && deadline.it_value.tv_nsec == 0)
                deadline.it_value.tv_nsec = 1; // zero would disarm
        }
        ::timerfd_settime(m_timerFd, TFD_TIMER_ABSTIME, &deadline, nullptr);
    }

    void loop()
    {
        pthread_setname_np(pthread_self(), "km.wallclock");
        for (;;) {
            quint64 asked = 0;
            {
                std::lock_guard lock(m_mutex);
                if (m_stopping)
                    return;
                asked = m_asked;
            }
            fireDue();
            std::optional<double> at;
            {
                std::lock_guard lock(m_mutex);
                m_handled = asked;
                m_cv.notify_all();
                // A test clock is moved by the test, which says so; the real clock is waited for.
                if (!m_pending.empty() && !g_simulatedClock.load())
                    at = nextWake();
            }
            // A timer added after the lock was released has already written to the event
            // descriptor, so poll() returns at once and the next pass counts it in.
            arm(at);
            pollfd fds[2] = {{m_eventFd, POLLIN, 0}, {m_timerFd, POLLIN, 0}};
            // Without an event descriptor wake() has no effect, so the thread looks again at least
            // every 1000 ms.
            if (::poll(fds, 2, m_eventFd < 0 ? 1000 : -1) < 0 && errno != EINTR)
                KM_LOG_ERROR(QStringLiteral("[WallClockTimer] poll failed: %1").arg(errno));
            // Unread descriptors would stay readable and make poll() return at once each time.
            quint64 drained = 0;
            if (fds[0].revents & POLLIN) {
                [[maybe_unused]] const ssize_t a = ::read(m_eventFd, &drained, sizeof drained);
            }
            if (fds[1].revents & POLLIN) {
                [[maybe_unused]] const ssize_t b = ::read(m_timerFd, &drained, sizeof drained);
            }
        }
    }

    void fireDue()
    {
        std::vector<std::shared_ptr<WallClockTimer>> due;
        {
            std::lock_guard lock(m_mutex);
            const double now = Date::now().seconds();
            while (!m_pending.empty() && m_pending.begin()->first <= now) {
                due.push_back(std::move(m_pending.begin()->second));
                m_pending.erase(m_pending.begin());
            }
        }
        for (const auto &t : due)
            t->fire();
    }

    static inline std::atomic<WallClockTimerService *> s_started{nullptr};

    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    std::multimap<double, std::shared_ptr<WallClockTimer>> m_pending;
    quint64 m_asked = 0, m_handled = 0;
    bool m_stopping = false;
    int m_eventFd = -1, m_timerFd = -1;
    std::thread m_thread;
    std::thread::id m_threadId;
};

WallClockTimer::WallClockTimer(Tag, Date deadline, double leeway, Callback callback)
    : m_deadline(deadline), m_leeway(leeway), m_callback(std::move(callback))
{
}

std::shared_ptr<WallClockTimer> WallClockTimer::start(Date deadline, double leeway, Callback callback)
{
    // A NaN or infinite leeway counts as 0, since nextWake() adds it to a deadline.
    auto t = std::make_shared<WallClockTimer>(Tag{}, deadline, std::isfinite(leeway) ? leeway : 0.0, std::move(callback));
    WallClockTimerService::instance().add(t);
    return t;
}

std::shared_ptr<WallClockTimer> WallClockTimer::startAfter(double seconds, double leeway, Callback callback)
{
    // Fixed as a deadline now: with 60 s to go, setting the clock forward by a minute makes the
    // timer due.
    return start(Date::now().addingTimeInterval(seconds), leeway, std::move(callback));
}

void WallClockTimer::fire()
{
    // Held through the callback, so invalidate() on another thread returns only once a running
    // callback has ended.
    std::lock_guard lock(m_lock);
    if (m_done)
        return;
    m_done = true;
    // Moved out first: the callback may invalidate its own timer.
    const Callback callback = std::move(m_callback);
    m_callback = nullptr;
    if (callback)
        callback();
}

void WallClockTimer::invalidate()
{
    std::lock_guard lock(m_lock);
    if (m_done)
        return;
    m_done = true;
    m_callback = nullptr;
    if (WallClockTimerService *service = WallClockTimerService::existing())
        service->remove(this);
}

bool WallClockTimer::isValid() const
{
    std::lock_guard lock(m_lock);
    return !m_done;
}

void WallClockTimer::clockDidChange()
{
    if (WallClockTimerService *service = WallClockTimerService::existing())
        service->clockDidChange();
}

void WallClockTimer::setSimulatedClock(bool simulated)
{
    g_simulatedClock.store(simulated);
    // Lets the service decide again whether to arm its kernel timer.
    clockDidChange();
}

int WallClockTimer::pendingCount()
{
    // Asking for the count does not start the service; timers taken out for firing are no longer
    // counted.
    WallClockTimerService *service = WallClockTimerService::existing();
    return service ? service->count() : 0;
}

} // namespace km
