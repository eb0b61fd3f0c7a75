// An operation that runs blocks, one after another, on the thread the queue gives it.
#pragma once

#include "platform/base/Operation.h"

namespace km {

class BlockOperation : public Operation {
public:
    static std::shared_ptr<BlockOperation> create(std::function<void()> block);
    // The block gets its own operation, to test isCancelled() as it goes.
    static std::shared_ptr<BlockOperation> createWithSelf(std::function<void(BlockOperation &)> block);

    // Before the operation starts.
    void addExecutionBlock(std::function<void()> block);

protected:
    void main() override;

private:
    BlockOperation() = default;
    std::vector<std::function<void(BlockOperation &)>> m_blocks;
    std::mutex m_blocksMutex;
};

} // namespace km
