// A fixed clock behind km::Date::now() for the lifetime of the object. Setting or advancing it
// tells the wall-clock timer service, so km::WallClockTimer timers whose deadline the clock
// reached have fired when set() or advance() returns.
#pragma once

namespace km::test {

class TestClock {
public:
    // Seconds since 2001-01-01 UTC.
    explicit TestClock(double now);
    ~TestClock();
    TestClock(const TestClock &) = delete;
    TestClock &operator=(const TestClock &) = delete;

    void set(double now);
    void advance(double seconds);
    double now() const;
};

} // namespace km::test
