/*
 * Runs all the callbacks inside the constructor, so the work is done when the object exists. A
 * std::exception is absorbed after the catch callback, even when that callback is empty.
 */
#include "foundation/ExceptionTrap.h"

ExceptionTrap::ExceptionTrap(const std::function<void()> &tryBlock,
                             const std::function<void(const std::exception &)> &catchBlock,
                             const std::function<void()> &finallyBlock)
{
    try {
        if (tryBlock)
            tryBlock();
    } catch (const std::exception &e) {
        try {
            if (catchBlock)
                catchBlock(e);
        } catch (...) {
            // An exception from the catch callback still runs the finally callback before it goes
            // on.
            if (finallyBlock)
                finallyBlock();
            throw;
        }
    } catch (...) {
        if (finallyBlock)
            finallyBlock();
        throw;
    }
    if (finallyBlock)
        finallyBlock();
}
