#include "app/feedbackforms.h"

#include "app/handedinstance.h"

#include <QJSEngine>

namespace quorlin {

FeedbackForms::FeedbackForms(FeedbackService &service, FeedbackViewModel::BackupLister listBackups,
                             QObject *parent)
    : QObject(parent), m_service(&service), m_listBackups(std::move(listBackups))
{
}

FeedbackForms *FeedbackForms::create(QQmlEngine *, QJSEngine *)
{
    return HandedInstance<FeedbackForms>::forQml();
}

QObject *FeedbackForms::open(const QString &initialMessage)
{
    auto *form = new FeedbackViewModel(*m_service, m_listBackups, initialMessage);
    // Collected with the sheet's reference to it; every opening starts a new one.
    QJSEngine::setObjectOwnership(form, QJSEngine::JavaScriptOwnership);
    return form;
}

} // namespace quorlin
