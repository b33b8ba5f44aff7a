#pragma once

#include "export/exportoptions.h"
#include "support/flowguard.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace quorlin {

class AppState;
class ExportAllRun;
struct ExportAllProgressState;

// The "Export All Conversations" sheet: a format, then a folder, then every conversation of the
// shown snapshot written into it with progress and Cancel, ending with what was written.
class ExportAllController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList formats READ formats CONSTANT)
    Q_PROPERTY(bool canExport READ canExport NOTIFY canExportChanged)
    Q_PROPERTY(bool isWorking READ isWorking NOTIFY workingChanged)
    Q_PROPERTY(QString workingFormat READ workingFormat NOTIFY workingChanged)
    Q_PROPERTY(QString progressText READ progressText NOTIFY progressChanged)
    Q_PROPERTY(double progressFraction READ progressFraction NOTIFY progressChanged)
    Q_PROPERTY(QString summaryText READ summaryText NOTIFY outcomeChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY outcomeChanged)
    Q_PROPERTY(QString folder READ folder NOTIFY outcomeChanged)

public:
    explicit ExportAllController(QObject *parent = nullptr);
    ~ExportAllController() override;

    // The snapshot whose conversations are exported: the one the state lists.
    Q_INVOKABLE void useState(quorlin::AppState *state);

    [[nodiscard]] QVariantList formats() const;
    [[nodiscard]] bool canExport() const;
    [[nodiscard]] bool isWorking() const { return m_working.has_value(); }
    [[nodiscard]] QString workingFormat() const;
    [[nodiscard]] QString progressText() const { return m_progressText; }
    [[nodiscard]] double progressFraction() const { return m_progressFraction; }
    [[nodiscard]] QString summaryText() const { return m_summaryText; }
    [[nodiscard]] QString errorMessage() const { return m_errorMessage; }
    [[nodiscard]] QString folder() const { return m_folder; }

    // A format card: asks for the folder (folderWanted), unless an export runs.
    Q_INVOKABLE void choose(const QString &formatKey);
    // The folder dialog's answer: writes every conversation into it.
    Q_INVOKABLE void exportTo(const QUrl &folder);
    Q_INVOKABLE void cancelChoice();
    // Stops after the conversation being written; what is written stays, whole.
    Q_INVOKABLE void cancel();
    // Clears the last outcome, for a sheet opened again.
    Q_INVOKABLE void reset();

signals:
    void canExportChanged();
    void workingChanged();
    void progressChanged();
    void outcomeChanged();
    void folderWanted();
    void finished(bool succeeded);

private:
    QCoro::Task<> runExport(ExportFormat format, QString folder);
    void readProgress();
    void setOutcome(const QString &summary, const QString &error, const QString &folder);

    QPointer<AppState> m_state;
    std::optional<ExportFormat> m_pendingFormat;
    std::optional<ExportFormat> m_working;
    std::shared_ptr<ExportAllRun> m_run;
    std::shared_ptr<ExportAllProgressState> m_progress;
    QTimer m_progressTimer;
    QString m_progressText;
    double m_progressFraction = 0;
    QString m_summaryText;
    QString m_errorMessage;
    QString m_folder;
    FlowGeneration m_flow;
};

} // namespace quorlin
