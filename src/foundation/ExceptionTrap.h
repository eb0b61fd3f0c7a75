// Runs a callback under an exception guard: try, then catch (for std::exception only), then
// finally in every case. Anything else thrown runs finally and then goes on to the caller.
#pragma once

#include <exception>
#include <functional>

class ExceptionTrap {
public:
    ExceptionTrap(const std::function<void()> &tryBlock, const std::function<void(const std::exception &)> &catchBlock,
                  const std::function<void()> &finallyBlock);
};
