// The program's services provider. It answers no service itself, and the desktop has no services
// menu to register it with, so registering only notes it in the log.
#pragma once

#include <QObject>
#include <QString>

class LVServicesHandler : public QObject {
    Q_OBJECT
public:
    static inline const QString kServicesProviderName = QStringLiteral("com.larvickworks.almander.service");

    using QObject::QObject;

    // Registers handler under name: a no-op here (see above).
    static void registerServicesProvider(LVServicesHandler *handler, const QString &name);
};
