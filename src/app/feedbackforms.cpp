#include "app/feedbackforms.h"

#include <QJSEngine>
#include <QPointer>

namespace quorlin {

namespace {

QPointer<FeedbackForms> &sharedForms()
{
    static QPointer<FeedbackForms> instance;
    return instance;
}

} // namespace

FeedbackForms::FeedbackForms(FeedbackService &service, FeedbackViewModel::BackupLister listBackups, QObject *parent)
    : QObject(parent), m_service(&service), m_listBackups(std::move(listBackups))
{
}

void FeedbackForms::setSharedInstance(FeedbackForms *forms)
{
    sharedForms() = forms;
}

FeedbackForms *FeedbackForms::create(QQmlEngine *, QJSEngine *)
{
    FeedbackForms *instance = sharedForms();
    Q_ASSERT_X(instance, "FeedbackForms::create", "the program creates the forms before QML asks");
    QJSEngine::setObjectOwnership(instance, QJSEngine::CppOwnership);
    return instance;
}

QObject *FeedbackForms::open(const QString &initialMessage)
{
    auto *form = new FeedbackViewModel(*m_service, m_listBackups, initialMessage);
    // Collected with the sheet's reference to it; every opening starts a new one.
    QJSEngine::setObjectOwnership(form, QJSEngine::JavaScriptOwnership);
    return form;
}

} // namespace quorlin
