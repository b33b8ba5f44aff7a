#pragma once

#include "app/attachmentsaving.h"
#include "app/chatdetailviewmodel.h"
#include "app/datepicking.h"
#include "app/desktoprequests.h"
#include "app/exportcontroller.h"
#include "app/messagelistmodel.h"

#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

namespace quorlin::ui {

// The conversation view's state objects, declared below the window, as the QML module names them.

struct ForeignChatDetailViewModel {
    Q_GADGET
    QML_FOREIGN(quorlin::ChatDetailViewModel)
    QML_NAMED_ELEMENT(ChatDetailViewModel)
};

struct ForeignMessageListModel {
    Q_GADGET
    QML_FOREIGN(quorlin::MessageListModel)
    QML_NAMED_ELEMENT(MessageListModel)
    QML_UNCREATABLE("The conversation view state owns the message list")
};

struct ForeignExportController {
    Q_GADGET
    QML_FOREIGN(quorlin::ExportController)
    QML_NAMED_ELEMENT(ExportController)
};

struct ForeignDesktopRequests {
    Q_GADGET
    QML_FOREIGN(quorlin::DesktopRequests)
    QML_NAMED_ELEMENT(DesktopRequests)
    QML_SINGLETON

public:
    static quorlin::DesktopRequests *create(QQmlEngine *, QJSEngine *)
    {
        return quorlin::DesktopRequests::instance();
    }
};

struct ForeignDatePicking {
    Q_GADGET
    QML_FOREIGN(quorlin::DatePicking)
    QML_NAMED_ELEMENT(DatePicking)
    QML_SINGLETON
};

struct ForeignAttachmentSaving {
    Q_GADGET
    QML_FOREIGN(quorlin::AttachmentSaving)
    QML_NAMED_ELEMENT(AttachmentSaving)
    QML_SINGLETON
};

} // namespace quorlin::ui
