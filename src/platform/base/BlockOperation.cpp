/*
 * Keeps a list of blocks under a mutex and, when the operation runs, takes the whole list out and
 * calls each in the order added.
 */
#include "platform/base/BlockOperation.h"

namespace km {

std::shared_ptr<BlockOperation> BlockOperation::create(std::function<void()> block)
{
    std::shared_ptr<BlockOperation> op(new BlockOperation);
    op->addExecutionBlock(std::move(block));
    return op;
}

std::shared_ptr<BlockOperation> BlockOperation::createWithSelf(std::function<void(BlockOperation &)> block)
{
    std::shared_ptr<BlockOperation> op(new BlockOperation);
    std::lock_guard lock(op->m_blocksMutex);
    op->m_blocks.push_back(std::move(block));
    return op;
}

void BlockOperation::addExecutionBlock(std::function<void()> block)
{
    if (!block)
        return;
    std::lock_guard lock(m_blocksMutex);
    // Wrapped to take the operation and ignore it, so both kinds of block share one list.
    m_blocks.push_back([b = std::move(block)](BlockOperation &) { b(); });
}

void BlockOperation::main()
{
    std::vector<std::function<void(BlockOperation &)>> blocks;
    {
        // The lock covers only the swap, so a running block can call addExecutionBlock() without
        // deadlock.
        std::lock_guard lock(m_blocksMutex);
        blocks.swap(m_blocks);
    }
    for (auto &b : blocks)
        b(*this);
}

} // namespace km
