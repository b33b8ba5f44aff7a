#pragma once

#include <QJSEngine>
#include <QPointer>

namespace quorlin {

// The one object of a type that the program makes at start and hands to QML, which asks for a
// singleton through the type's static create(). The program sets it before loading the window and
// clears it when the object goes; QML never owns it.
template <typename T> class HandedInstance {
public:
    static void set(T *object) { pointer() = object; }

    // What create() returns: the handed-over object, kept from the engine's ownership.
    [[nodiscard]] static T *forQml()
    {
        T *object = pointer();
        Q_ASSERT_X(object, "HandedInstance::forQml", "the program creates the object before QML asks");
        if (object)
            QJSEngine::setObjectOwnership(object, QJSEngine::CppOwnership);
        return object;
    }

    // The handed-over object, or nothing when the program did not make one (QML loaded alone).
    [[nodiscard]] static T *forQmlIfSet()
    {
        T *object = pointer();
        if (object)
            QJSEngine::setObjectOwnership(object, QJSEngine::CppOwnership);
        return object;
    }

private:
    static QPointer<T> &pointer()
    {
        static QPointer<T> object;
        return object;
    }
};

} // namespace quorlin
