// A fixed clock behind km::Date::now() for the lifetime of the object.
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
