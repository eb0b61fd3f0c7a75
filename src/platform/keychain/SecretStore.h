// Generic-password items in the user's keyring, through the Secret Service (libsecret, synchronous
// calls). An item is found by its service and account texts; its secret is a UTF-8 text.
//
// The calls block until the Secret Service answers: run them on a worker thread. A call still
// waiting after the call time limit (an unanswered unlock or new-keyring prompt) is cancelled and
// fails with code Cancelled. Secrets never go to the log: errors carry the service and account only.
#pragma once

#include "platform/base/Error.h"

#include <QByteArray>
#include <QString>
#include <chrono>

namespace km::keychain {

// Error domain of this layer, with its codes.
inline const QString kErrorDomain = QStringLiteral("KMKeychainErrorDomain");
enum ErrorCode : int {
    NotFound = 1,      // no item for that service and account
    Unavailable = 2,   // no Secret Service on the session bus (or no session bus)
    Failed = 3,        // the Secret Service refused or failed the call
    InvalidArgument = 4,
    Cancelled = 5,     // the prompt was dismissed, or the call ran past the time limit
};

// How long one call may wait for the Secret Service (default 120 s; zero or less: no limit).
void setCallTimeLimit(std::chrono::milliseconds limit);
std::chrono::milliseconds callTimeLimit();

struct ReadResult {
    QString secret;  // empty unless error is null
    km::Error error; // null on success; code NotFound when there is no such item
    bool found() const { return error.isNull(); }
};

// Whether a Secret Service answers on the session bus right now (asks it to start when the bus
// can start it). The answer is not cached.
bool isAvailable();

ReadResult readGenericPassword(const QString &service, const QString &account);

// Stores the secret under service and account, replacing any existing item. label is what keyring
// managers show. Returns a null error on success.
km::Error storeGenericPassword(const QString &service, const QString &account, const QString &secret,
                               const QString &label = QString());

// Removes the item; a missing item is no error. existed (when given) tells whether an item was
// removed.
km::Error deleteGenericPassword(const QString &service, const QString &account, bool *existed = nullptr);

// Binary secrets in the same items (the same schema: a text item reads as its UTF-8 bytes).
struct DataReadResult {
    QByteArray data; // empty unless error is null
    km::Error error; // null on success; code NotFound when there is no such item
    bool found() const { return error.isNull(); }
};
DataReadResult readGenericPasswordData(const QString &service, const QString &account);
km::Error storeGenericPasswordData(const QString &service, const QString &account, const QByteArray &data,
                                   const QString &label = QString());

} // namespace km::keychain
