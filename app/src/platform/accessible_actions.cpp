#include "platform/accessible_actions.h"

#include "platform/accessible_name.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QMetaMethod>
#include <QObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QVariant>
#include <QtQml/qqml.h>

namespace reelwick {

namespace {

const char* const wiredProperty = "_reelwickAccessibleActions";

// An item's Accessible attachment: Qt Quick makes it a child of the item it describes.
QObject* accessibleAttachment(const QObject* item)
{
    for (QObject* child : item->children())
        if (qstrcmp(child->metaObject()->className(), "QQuickAccessibleAttached") == 0) return child;
    return nullptr;
}

// The attachment, made now if the page gave the control none (as `Accessible.role: …` would).
QObject* makeAccessibleAttachment(QObject* item)
{
    if (QObject* existing = accessibleAttachment(item)) return existing;
    const QMetaType type = QMetaType::fromName("QQuickAccessibleAttached*");
    if (!type.isValid() || !type.metaObject()) return nullptr;
    return qmlAttachedPropertiesObject(item, qmlAttachedPropertiesFunction(item, type.metaObject()), true);
}

// Relays one action signal of a control's Accessible attachment to what a user's own input would do.
class ActionRelay : public QObject {
    Q_OBJECT
public:
    // The steps a click, a step of a slider or an opened drop-down take, in order.
    ActionRelay(QObject* target, QList<QByteArray> steps)
        : QObject(target)
        , m_target(target)
        , m_steps(std::move(steps))
    {
    }

public slots:
    void act()
    {
        for (const QByteArray& step : m_steps) {
            // A checkable button changes its state before it tells of the click; others only tell.
            if (step == "toggle" && !m_target->property("checkable").toBool()) continue;
            QMetaObject::invokeMethod(m_target, step.constData());
        }
    }

private:
    QObject* m_target;
    QList<QByteArray> m_steps;
};

void relay(QObject* attachment, const char* signal, QObject* target, QList<QByteArray> steps)
{
    const QMetaObject* meta = attachment->metaObject();
    const int signalIndex = meta->indexOfSignal(signal);
    if (signalIndex < 0) return;
    for (const QByteArray& step : steps)
        if (target->metaObject()->indexOfMethod(step + "()") < 0) return;
    auto* relayed = new ActionRelay(target, std::move(steps));
    QObject::connect(attachment, meta->method(signalIndex), relayed,
        relayed->metaObject()->method(relayed->metaObject()->indexOfSlot("act()")));
}

void wire(QObject* control)
{
    if (control->property(wiredProperty).toBool()) return;
    // Marked first: making the attachment reaches this factory again for the same control.
    control->setProperty(wiredProperty, true);
    QObject* attachment = makeAccessibleAttachment(control);
    if (!attachment) return;
    // Pages leave these actions to this wiring: none of them handles one of a control itself.
    if (control->inherits("QQuickComboBox")) {
        if (QObject* popup = control->property("popup").value<QObject*>())
            relay(attachment, "pressAction()", popup, { "open" });
    } else if (control->inherits("QQuickAbstractButton")) {
        // What a click does (Qt 6.4's buttons have no click of their own to call).
        const QList<QByteArray> click { "toggle", "toggled", "clicked" };
        relay(attachment, "pressAction()", control, click);
        if (control->property("checkable").toBool()) relay(attachment, "toggleAction()", control, click);
    } else if (control->inherits("QQuickSlider")) {
        // As a drag would: the value moves a step, and the page hears that the user moved it.
        relay(attachment, "increaseAction()", control, { "increase", "moved" });
        relay(attachment, "decreaseAction()", control, { "decrease", "moved" });
    }
}

// A password field as assistive technology meets it: the password role, its name, focus, and never
// its text. Qt 6.4's own interface reads every password field's name as empty.
class PasswordField : public QAccessibleObject, public QAccessibleActionInterface {
public:
    explicit PasswordField(QQuickItem* item)
        : QAccessibleObject(item)
    {
    }

    QQuickItem* item() const { return static_cast<QQuickItem*>(object()); }
    QWindow* window() const override { return item()->window(); }

    QAccessibleInterface* parent() const override
    {
        // The nearest ancestor a screen reader is shown: one described for it, or the window.
        for (QQuickItem* ancestor = item()->parentItem(); ancestor; ancestor = ancestor->parentItem()) {
            if (item()->window() && ancestor == item()->window()->contentItem())
                return QAccessible::queryAccessibleInterface(item()->window());
            if (accessibleAttachment(ancestor)) return QAccessible::queryAccessibleInterface(ancestor);
        }
        return item()->window() ? QAccessible::queryAccessibleInterface(item()->window()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text type) const override
    {
        const QObject* attachment = accessibleAttachment(item());
        switch (type) {
        case QAccessible::Name:
            return AccessibleName::of(item());
        case QAccessible::Description:
            return attachment ? attachment->property("description").toString() : QString();
        default:
            return {}; // the value above all: a password is never read out
        }
    }
    void setText(QAccessible::Text, const QString&) override { }
    QAccessible::Role role() const override { return QAccessible::EditableText; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        const int echo = item()->property("echoMode").toInt();
        state.passwordEdit = echo == 2 || echo == 3; // Password, PasswordEchoOnEdit
        state.editable = true;
        state.focusable = true;
        state.focused = item()->hasActiveFocus();
        state.invisible = !item()->isVisible();
        state.disabled = !item()->isEnabled();
        return state;
    }
    QRect rect() const override
    {
        if (!item()->window() || !item()->isVisible()) return {};
        const QPointF corner = item()->mapToScene(QPointF(0, 0));
        return QRect(item()->window()->mapToGlobal(corner.toPoint()),
            QSize(int(item()->width()), int(item()->height())));
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }
    QStringList actionNames() const override { return { setFocusAction() }; }
    void doAction(const QString& action) override
    {
        if (action == setFocusAction()) item()->forceActiveFocus();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
};

// A text field given its name through AccessibleName: the studio's password fields.
bool isNamedTextField(QObject* object)
{
    return object->inherits("QQuickTextInput")
        && object->findChild<AccessibleName*>(QString(), Qt::FindDirectChildrenOnly);
}

// Consulted whenever assistive technology first reaches an object: wires it, and leaves making its
// accessible interface to Qt's own factories.
QAccessibleInterface* wiringFactory(const QString&, QObject* object)
{
    if (!object) return nullptr;
    if (object->inherits("QQuickAbstractButton") || object->inherits("QQuickComboBox")
        || object->inherits("QQuickSlider"))
        wire(object);
    if (isNamedTextField(object)) return new PasswordField(static_cast<QQuickItem*>(object));
    return nullptr;
}

} // namespace

void refreshAccessibleInterface(QObject* item)
{
    if (!QAccessible::isActive() || !item) return;
    // An interface made before the item was given its name is Qt's own: it goes, and the next
    // query makes the studio's.
    QAccessibleInterface* made = QAccessible::queryAccessibleInterface(item);
    if (made && !dynamic_cast<PasswordField*>(made))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

void installAccessibleActions()
{
    static bool installed = false;
    if (installed) return;
    installed = true;
    QAccessible::installFactory(wiringFactory);
}

} // namespace reelwick

#include "accessible_actions.moc"
