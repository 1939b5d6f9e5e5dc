/*
 * Keeps one token in the desktop's secret store and mirrors it in memory. `load` and `store` go
 * through the pair of functions in `m_store`, then update `m_value` and `m_problem` and emit
 * `changed`. Both may outlive the object while they wait, so they check a QPointer before touching
 * members again.
 */
#include "platform/access_token.h"

#include "core/errors.h"

#include <QCoreApplication>
#include <QPointer>
#include <qcoro/qcorosignal.h>
#include <qt6keychain/keychain.h>

namespace reelwick {

const char* const secretStoreUnavailable = "Хранилище ключей недоступно. Запустите службу секретов рабочего стола.";

namespace {
const QString service = QStringLiteral("Reelwick Studio");
const QString key = QStringLiteral("relay-access-token");

QCoro::Task<std::optional<QString>> readSecret()
{
    QKeychain::ReadPasswordJob job(service);
    // The job lives in the coroutine frame, so it must not delete itself when finished, as
    // QtKeychain jobs do by default.
    job.setAutoDelete(false);
    // Makes the job fail where no secure store exists, instead of using plain-text storage.
    job.setInsecureFallback(false);
    job.setKey(key);
    job.start();
    co_await qCoro(&job, &QKeychain::Job::finished);
    if (job.error() == QKeychain::EntryNotFound) co_return std::nullopt;
    if (job.error() != QKeychain::NoError) throw PlatformError("keychain", job.errorString().toStdString());
    const QString token = job.textData();
    co_return token.isEmpty() ? std::nullopt : std::optional<QString>(token);
}

QCoro::Task<> writeSecret(QString token)
{
    if (token.isEmpty()) {
        QKeychain::DeletePasswordJob job(service);
        job.setAutoDelete(false);
        job.setInsecureFallback(false);
        job.setKey(key);
        job.start();
        co_await qCoro(&job, &QKeychain::Job::finished);
        // Removing a token that was never stored counts as success.
        if (job.error() != QKeychain::NoError && job.error() != QKeychain::EntryNotFound)
            throw PlatformError("keychain", job.errorString().toStdString());
        co_return;
    }
    QKeychain::WritePasswordJob job(service);
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    job.setKey(key);
    job.setTextData(token);
    job.start();
    co_await qCoro(&job, &QKeychain::Job::finished);
    if (job.error() != QKeychain::NoError) throw PlatformError("keychain", job.errorString().toStdString());
}
} // namespace

AccessToken::Store AccessToken::secretStore()
{
    return { [] { return readSecret(); }, [](QString token) { return writeSecret(std::move(token)); } };
}

AccessToken& AccessToken::instance()
{
    // Needs the application object to exist at the first call, as that becomes the parent and
    // destroys the token. Holding a pointer avoids a second destruction at exit.
    static AccessToken* token = new AccessToken(secretStore(), QCoreApplication::instance());
    return *token;
}

AccessToken::AccessToken(Store store, QObject* parent)
    : QObject(parent)
    , m_store(std::move(store))
{
}

QCoro::Task<> AccessToken::load()
{
    QPointer<AccessToken> self(this);
    try {
        std::optional<QString> read = co_await m_store.read();
        if (!self) co_return;
        m_value = std::move(read);
        m_problem.clear();
    } catch (const std::exception&) {
        if (!self) co_return;
        // A failed read drops the token held so far and is reported through `problem`, not thrown.
        m_value.reset();
        m_problem = QString::fromUtf8(secretStoreUnavailable);
    }
    emit changed();
}

QCoro::Task<> AccessToken::store(QString token)
{
    QPointer<AccessToken> self(this);
    const QString trimmed = token.trimmed();
    try {
        // Memory changes only after the write succeeds; on failure the previous value stays and
        // the caller gets the exception.
        co_await m_store.write(trimmed);
    } catch (const std::exception&) {
        if (self) {
            m_problem = QString::fromUtf8(secretStoreUnavailable);
            emit changed();
        }
        throw;
    }
    if (!self) co_return;
    m_value = trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
    m_problem.clear();
    emit changed();
}

} // namespace reelwick
