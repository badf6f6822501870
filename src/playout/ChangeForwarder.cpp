/*
 * Connects every signal a source declares beyond QObject's own to one slot that calls a stored
 * function, and ties that forwarder's lifetime to a Subscription. observeSignals creates the
 * forwarder without a parent, connects it to the source, and returns a subscription whose ending
 * deletes it. The QPointer lets that deletion do nothing if the forwarder was already deleted.
 */
#include "playout/ChangeForwarder.h"

#include <QMetaMethod>
#include <QPointer>

#include <utility>

namespace tv::playout {

ChangeForwarder::ChangeForwarder(std::function<void()> onChange, QObject* parent)
    : QObject(parent), onChange_(std::move(onChange))
{
}

void ChangeForwarder::listenTo(QObject* source)
{
    // The slot is looked up by signature because it takes no parameters, and a slot with no
    // parameters can connect to a signal with any arguments.
    const QMetaMethod slot = metaObject()->method(metaObject()->indexOfSlot("fire()"));
    const QMetaObject* meta = source->metaObject();
    // QObject's own two signals are not changes of the source's state.
    for (int i = QObject::staticMetaObject.methodCount(); i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        if (method.methodType() == QMetaMethod::Signal)
            QObject::connect(source, method, this, slot, Qt::DirectConnection);
    }
}

void ChangeForwarder::fire()
{
    if (onChange_)
        onChange_();
}

Subscription observeSignals(QObject& source, std::function<void()> onChange)
{
    // Without a parent, the returned Subscription is what deletes the forwarder.
    auto* forwarder = new ChangeForwarder(std::move(onChange), nullptr);
    forwarder->listenTo(&source);
    QPointer<ChangeForwarder> guard(forwarder);
    return Subscription([guard] { delete guard.data(); });
}

}  // namespace tv::playout
