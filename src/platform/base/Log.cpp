// Interim sink: standard error only. The file logger replaces the body of write().
#include "platform/base/Log.h"

#include <QByteArray>
#include <atomic>
#include <cstdio>

namespace km::log {

namespace {
std::atomic<int> g_topics{0};
std::atomic<int> g_levels{-1};
} // namespace

int topicMask() { return g_topics.load(std::memory_order_relaxed); }
void setTopicMask(int mask) { g_topics.store(mask, std::memory_order_relaxed); }
int levelFilter() { return g_levels.load(std::memory_order_relaxed); }
void setLevelFilter(int levelBits) { g_levels.store(levelBits, std::memory_order_relaxed); }

void write(int levelMask, const QString &message, const std::source_location &)
{
    if ((levelMask & levelFilter()) == 0)
        return;
    const char *tag = levelMask == ErrorMask ? "ERR: " : levelMask == WarningMask ? "WRN: " : levelMask == InfoMask ? "INF: " : "VER: ";
    const QByteArray text = message.toUtf8();
    std::fprintf(stderr, "%s%s\n", tag, text.constData());
}

} // namespace km::log
