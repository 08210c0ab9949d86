#ifndef WAITFORVALUE_H
#define WAITFORVALUE_H

#include <QTest>

// Looks until a look yields a wanted value or the time is up, and returns the last look. A QTRY_* macro looks
// once more after its wait, and a look at the screen or through a tool may then differ from the one that ended
// the wait: a test asserts on the value returned here instead.
template <typename Look, typename Wanted>
auto waitForValue(Look look, Wanted wanted, int timeout) -> decltype(look())
{
    decltype(look()) value{};
    static_cast<void>(QTest::qWaitFor([&] { return wanted(value = look()); }, timeout));
    return value;
}

#endif
