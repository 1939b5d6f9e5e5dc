// The access token of the assistant relay, kept only in the desktop's secret store (libsecret through
// QtKeychain) and held in memory process-wide once read. It is never written to disk in the clear,
// logged or shown. Without a running secret store the bridge stays off and the studio says why.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

namespace reelwick {

// "Хранилище ключей недоступно. Запустите службу секретов рабочего стола."
extern const char* const secretStoreUnavailable;

class AccessToken : public QObject {
    Q_OBJECT
public:
    // Reads and writes the secret store; tests give their own.
    struct Store {
        // The stored token, nothing when none is stored. Throws PlatformError without a store.
        std::function<QCoro::Task<std::optional<QString>>()> read;
        // Stores a token; an empty one removes it. Throws PlatformError without a store.
        std::function<QCoro::Task<>(QString)> write;
    };

    static AccessToken& instance();
    static Store secretStore();

    explicit AccessToken(Store store, QObject* parent = nullptr);

    const std::optional<QString>& value() const { return m_value; }
    bool present() const { return m_value.has_value(); }
    // Why the token cannot be kept (empty while the store works).
    const QString& problem() const { return m_problem; }

    // Reads the stored token into memory.
    QCoro::Task<> load();
    // Stores a new token (surrounding spaces trimmed; empty removes it). Throws when the store fails.
    QCoro::Task<> store(QString token);

signals:
    void changed();

private:
    Store m_store;
    std::optional<QString> m_value;
    QString m_problem;
};

} // namespace reelwick
