/*
 * Both directions of a call go through the event loop: send queues the delivery, and the responder
 * queues the reply back, so neither the handler nor the reply callback runs inside the code that
 * triggered it. Handlers sit in a map keyed by receiving side and channel. The awaitable call is a
 * layer over send that turns the reply into a value or an exception, and MethodChannel only fills
 * in the channel name and picks the opposite side. The map has no lock, so handlers must be
 * installed and removed on the messenger's thread.
 */
#include "platform/messenger.h"

#include "core/errors.h"
#include "platform/suspend.h"

#include <QMetaObject>
#include <QtGlobal>
#include <coroutine>

namespace reelwick {

struct Responder::State {
    std::function<void(Reply)> deliver;
    std::atomic_bool replied { false };
};

Responder::Responder(std::function<void(Reply)> deliver)
    : m_state(std::make_shared<State>())
{
    m_state->deliver = std::move(deliver);
}

void Responder::operator()(Reply reply) const
{
    // Test and set are one atomic step, so of two threads replying at the same moment just one
    // gets through to deliver.
    if (m_state->replied.exchange(true)) {
#ifndef QT_NO_DEBUG
        qFatal("A channel call was answered twice");
#else
        qWarning("A channel call was answered twice; the second reply was dropped");
        return;
#endif
    }
    m_state->deliver(std::move(reply));
}

Messenger::Messenger(QObject* parent)
    : QObject(parent)
{
}

void Messenger::setHandler(Side receiver, const QString& channel, MethodHandler handler)
{
    // An empty handler erases the entry instead of storing it, since hasHandler and send judge by
    // the presence of the key alone.
    if (handler)
        m_handlers[{ receiver, channel }] = std::move(handler);
    else
        m_handlers.erase({ receiver, channel });
}

bool Messenger::hasHandler(Side receiver, const QString& channel) const
{
    return m_handlers.count({ receiver, channel }) > 0;
}

void Messenger::send(
    Side receiver, const QString& channel, MethodCall call, std::function<void(const Reply&)> onReply)
{
    // A handler may keep its responder longer than the messenger lives; the reply is then dropped.
    QPointer<Messenger> self(this);
    // Replies may come from any thread; they are always handed over on this messenger's thread.
    Responder respond([self, onReply = std::move(onReply)](Reply reply) {
        if (!self || !onReply) return;
        QMetaObject::invokeMethod(
            self.data(), [onReply, reply = std::move(reply)] { onReply(reply); }, Qt::QueuedConnection);
    });
    // The handler is looked up on delivery, not here: one installed after send but before the
    // event loop turns still gets the call.
    QMetaObject::invokeMethod(
        this,
        [this, receiver, channel, call = std::move(call), respond] {
            auto found = m_handlers.find({ receiver, channel });
            if (found == m_handlers.end()) {
                respond.notImplemented();
                return;
            }
            // A copy: the handler may replace itself while it runs.
            MethodHandler handler = found->second;
            handler(call, respond);
        },
        Qt::QueuedConnection);
}

QCoro::Task<Value> Messenger::call(Side receiver, QString channel, QString method, Value argument)
{
    Reply reply;
    // The callback writes into this coroutine's frame, which stays alive while suspended, so
    // capturing the local reply by reference holds until resume.
    Suspend waiting { [&](std::coroutine_handle<> resume) {
        send(receiver, channel, MethodCall { std::move(method), std::move(argument) },
            [&reply, resume](const Reply& answer) {
                reply = answer;
                resume.resume();
            });
    } };
    co_await waiting;
    switch (reply.kind) {
    case Reply::Kind::Value:
        co_return reply.value;
    case Reply::Kind::Error:
        // The error's details are not carried over; a caller that needs them must use send.
        throw PlatformError(reply.code.toStdString(), reply.message.toStdString());
    case Reply::Kind::NotImplemented:
        break;
    }
    throw NotImplementedError();
}

MethodChannel::MethodChannel(Messenger& messenger, QString name, Side self)
    : m_messenger(&messenger)
    , m_name(std::move(name))
    , m_self(self)
{
}

void MethodChannel::setHandler(MethodHandler handler) const
{
    if (m_messenger) m_messenger->setHandler(m_self, m_name, std::move(handler));
}

static Side other(Side side)
{
    return side == Side::Studio ? Side::Host : Side::Studio;
}

QCoro::Task<Value> MethodChannel::invoke(const QString& method, Value argument) const
{
    // This is no coroutine, so the exception leaves invoke itself, before there is a task to
    // await.
    if (!m_messenger) throw NotImplementedError();
    return m_messenger->call(other(m_self), m_name, method, std::move(argument));
}

void MethodChannel::notify(const QString& method, Value argument) const
{
    if (m_messenger) m_messenger->send(other(m_self), m_name, MethodCall { method, std::move(argument) });
}

} // namespace reelwick
