#pragma once

#include "app/feedbackviewmodel.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace quorlin {

class FeedbackService;

// Makes the feedback form's state, one new FeedbackViewModel for every opening of the form, over
// the program's one feedback service and backup listing.
class FeedbackForms : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    FeedbackForms(FeedbackService &service, FeedbackViewModel::BackupLister listBackups,
                  QObject *parent = nullptr);

    // The program's own object (HandedInstance), for QML.
    static FeedbackForms *create(QQmlEngine *, QJSEngine *);

    // A fresh form, its message prefilled when one is given. The caller (the sheet) owns it.
    Q_INVOKABLE QObject *open(const QString &initialMessage = QString());

    // Forms opened from now on send through this service (tests point it at a local server).
    void setService(FeedbackService &service) { m_service = &service; }

private:
    FeedbackService *m_service;
    FeedbackViewModel::BackupLister m_listBackups;
};

} // namespace quorlin
