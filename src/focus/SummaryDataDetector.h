// Our data detection for summary text: web links, mail addresses and phone numbers, each with the
// URL it opens (http/https, mailto, tel). Only the first kScanLimit UTF-16 units are read, so very
// long text costs a bounded time. Postal addresses and transit data are not recognised.
#pragma once

#include <QList>
#include <QString>
#include <QUrl>

struct DetectedLink {
    qsizetype start = 0;
    qsizetype length = 0;
    QUrl url;
};

class SummaryDataDetector {
public:
    static constexpr qsizetype kScanLimit = 15000;
    static QList<DetectedLink> detect(const QString &text);
    static bool hasDetectableData(const QString &text) { return !detect(text).isEmpty(); }
};
