// Named method channels between the studio library and its host program, both living in this
// process. A call goes to the handler the other side installed on the channel; its reply is exactly
// one of a value, an error (code, message, details) or "not implemented", and always arrives later on
// the messenger's (main) thread, whichever thread the handler replied from.
#pragma once

#include "platform/value.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <qcoro/qcorotask.h>

namespace reelwick {

struct MethodCall {
    QString method;
    Value argument;
};

struct Reply {
    enum class Kind { Value, Error, NotImplemented };
    Kind kind = Kind::NotImplemented;
    Value value;
    QString code;
    QString message;
    Value details;

    static Reply success(Value value = {}) { return { Kind::Value, std::move(value), {}, {}, {} }; }
    static Reply error(QString code, QString message = {}, Value details = {})
    {
        return { Kind::Error, {}, std::move(code), std::move(message), std::move(details) };
    }
    static Reply notImplemented() { return {}; }
};

// The one-shot answer to a call. Copies share their state: the first reply is delivered, a second
// one is a programming error (fatal in debug builds, dropped with a warning otherwise).
class Responder {
public:
    explicit Responder(std::function<void(Reply)> deliver);
    void operator()(Reply reply) const;
    void success(Value value = {}) const { (*this)(Reply::success(std::move(value))); }
    void error(QString code, QString message = {}, Value details = {}) const
    {
        (*this)(Reply::error(std::move(code), std::move(message), std::move(details)));
    }
    void notImplemented() const { (*this)(Reply::notImplemented()); }

private:
    struct State;
    std::shared_ptr<State> m_state;
};

using MethodHandler = std::function<void(const MethodCall& call, const Responder& respond)>;

// The channels between the studio and its host: the movie editor's media work (frame rate, preview
// strips, graded export), staging folders for exports, documents the host received, and the
// preferences window.
namespace channels {
inline const QString movieEditor = QStringLiteral("studio/movie-editor");
inline const QString exports = QStringLiteral("studio/export");
inline const QString documents = QStringLiteral("studio/documents");
inline const QString preferences = QStringLiteral("studio/preferences");
} // namespace channels

// Which deliverable installed a handler (and so receives the calls made on that channel by the other).
enum class Side { Studio, Host };

class Messenger : public QObject {
    Q_OBJECT
public:
    explicit Messenger(QObject* parent = nullptr);

    // Installs (or with an empty handler removes) the handler of `receiver` on a channel.
    void setHandler(Side receiver, const QString& channel, MethodHandler handler);
    bool hasHandler(Side receiver, const QString& channel) const;

    // Sends a call to `receiver`; `onReply` (optional) runs later on this messenger's thread.
    void send(Side receiver, const QString& channel, MethodCall call,
        std::function<void(const Reply&)> onReply = {});

    // Awaitable form: the value, or throws PlatformError for an error reply and NotImplementedError.
    QCoro::Task<Value> call(Side receiver, QString channel, QString method, Value argument = {});

private:
    std::map<std::pair<Side, QString>, MethodHandler> m_handlers;
};

// One side's view of a named channel: calls go to the other side, the handler serves this side.
class MethodChannel {
public:
    MethodChannel(Messenger& messenger, QString name, Side self);

    const QString& name() const { return m_name; }
    void setHandler(MethodHandler handler) const;
    void removeHandler() const { setHandler({}); }
    QCoro::Task<Value> invoke(const QString& method, Value argument = {}) const;
    // Sends without waiting for the reply.
    void notify(const QString& method, Value argument = {}) const;

private:
    QPointer<Messenger> m_messenger;
    QString m_name;
    Side m_self;
};

} // namespace reelwick
