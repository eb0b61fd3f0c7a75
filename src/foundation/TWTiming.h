// Measures how long work takes and writes it to the console (stderr), whatever the log level.
#pragma once

#include <QString>
#include <functional>

class TWTiming {
public:
    // Runs the work here, then writes "(TWTiming) => 'name' took %f seconds".
    static void synchronouslyRunCodeNamedWithBlock(const QString &name, const std::function<void()> &work);
    // Runs the work here, then writes "[TWTiming synchronouslyRunBlock:] took %.4f seconds".
    static void synchronouslyRunBlock(const std::function<void()> &work);
    // Queues the work on the background pool; after it ran writes the seconds since this call.
    static void asynchronouslyRunBlock(std::function<void()> work);
    // Notes the time under the key (replacing an earlier start).
    static void beginTimingForKey(const QString &key);
    // Writes the seconds since the key's start and forgets it; a key never begun counts from
    // 1 January 2001.
    static void endTimingForKey(const QString &key);

    // Where the lines go (stderr by default); tests may capture them.
    static void setLineSink(std::function<void(const QString &)> sink);
};
