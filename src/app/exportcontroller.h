#pragma once

#include "app/resultbanner.h"
#include "export/exportoptions.h"
#include "export/exportprogress.h"
#include "model/chat.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace quorlin {

class ChatDetailViewModel;

// The state behind the export sheet: the four format cards, the choice of a destination (the sheet
// asks through the desktop's dialogs and hands the answer back), the export running on the thread
// pool with its progress, and its outcome. It outlives the sheet: how an export ended shows in the
// conversation's banner.
class ExportController : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QVariantList formats READ formats CONSTANT)
    Q_PROPERTY(QString highlightedFormat READ highlightedFormat NOTIFY highlightedFormatChanged)
    Q_PROPERTY(QString folderName READ folderName WRITE setFolderName NOTIFY folderNameChanged)
    Q_PROPERTY(bool sheetOpen READ isSheetOpen WRITE setSheetOpen NOTIFY sheetOpenChanged)
    Q_PROPERTY(bool isWorking READ isWorking NOTIFY workingChanged)
    Q_PROPERTY(QString workingFormat READ workingFormat NOTIFY workingChanged)
    Q_PROPERTY(QString progressText READ progressText NOTIFY progressChanged)
    Q_PROPERTY(double progressFraction READ progressFraction NOTIFY progressChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(QString feedbackMessage READ feedbackMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(QString noteText READ noteText NOTIFY noteTextChanged)
    Q_PROPERTY(quorlin::ResultBanner *banner READ banner CONSTANT)

public:
    // The conversation to export, narrowed to the view's date range, once its attachments are in
    // place (at once or later); nothing when there is none.
    using ChatSource = std::function<QCoro::Task<std::optional<Chat>>()>;

    explicit ExportController(QObject *parent = nullptr);
    // An export still running finishes its file on the thread pool; it reports to nobody.
    ~ExportController() override;

    void setChatSource(ChatSource source) { m_chatSource = std::move(source); }
    // Exports the conversation view's narrowed conversation, waiting for its attachment copies.
    Q_INVOKABLE void useConversation(quorlin::ChatDetailViewModel *viewModel);

    [[nodiscard]] QVariantList formats() const;
    [[nodiscard]] QString highlightedFormat() const { return m_highlightedFormat; }
    [[nodiscard]] QString folderName() const { return m_folderName; }
    void setFolderName(const QString &name);
    [[nodiscard]] bool isSheetOpen() const { return m_sheetOpen; }
    void setSheetOpen(bool open);
    [[nodiscard]] bool isWorking() const { return m_workingFormat.has_value(); }
    [[nodiscard]] QString workingFormat() const;
    [[nodiscard]] QString progressText() const;
    [[nodiscard]] double progressFraction() const;
    [[nodiscard]] QString errorMessage() const { return m_errorMessage; }
    [[nodiscard]] QString feedbackMessage() const;
    [[nodiscard]] QString noteText() const { return m_noteText; }
    [[nodiscard]] ResultBanner *banner() const { return m_banner; }

    // The sheet opens for a conversation with this title: proposes the folder name, clears the note.
    Q_INVOKABLE void prepare(const QString &title);
    // The user chose a card ("pdf", "csv", "txt" or "html"): asks for a destination through
    // `saveFileWanted` or `folderWanted`. Ignored while an export runs or a destination is asked for.
    Q_INVOKABLE void choose(const QString &formatKey);
    // The answer: the file to write, or the folder to make the HTML folder in. Anything but a local
    // place counts as a cancel.
    Q_INVOKABLE void exportTo(const QUrl &location);
    // No destination was chosen: the sheet stays as it was.
    Q_INVOKABLE void cancelChoice();
    // "Show in file manager" on the banner.
    Q_INVOKABLE void revealBannerResult();

    // The display switches an export reads when it starts; the stored settings by default.
    void setOptionsSource(std::function<ExportOptions()> source) { m_optionsSource = std::move(source); }

signals:
    void highlightedFormatChanged();
    void folderNameChanged();
    void sheetOpenChanged();
    void workingChanged();
    void progressChanged();
    void errorMessageChanged();
    void noteTextChanged();
    // A file to save to: its proposed name (without extension), name filters and extension.
    void saveFileWanted(const QString &proposedName, const QStringList &nameFilters, const QString &suffix);
    // A folder to create the HTML export's folder in.
    void folderWanted();
    // A finished export, or the banner's button, shows the result in the file manager.
    void revealRequested(const QString &path);
    // The export succeeded while the sheet was open and nothing needs saying: the sheet closes.
    void closeRequested();
    // An export ended, whatever its outcome; for tests and the banner.
    void finished(bool succeeded);

private:
    struct Outcome;

    QCoro::Task<> runExport(ExportFormat format, QString destination);
    void conclude(const Outcome &outcome);
    void setWorking(std::optional<ExportFormat> format);
    void setErrorMessage(const QString &message);
    void setNoteText(const QString &text);
    void showProgress();

    struct ProgressRelay;

    ChatSource m_chatSource;
    QPointer<ChatDetailViewModel> m_conversation; // the view whose conversation is exported
    QPointer<ChatDetailViewModel> m_waitingFor;   // whose attachment copies an export waits for
    std::function<ExportOptions()> m_optionsSource;
    QString m_title;
    QString m_highlightedFormat;
    QString m_folderName;
    bool m_sheetOpen = false;
    std::optional<ExportFormat> m_pendingFormat; // a destination for it is being asked for
    std::optional<ExportFormat> m_workingFormat;
    ExportProgress m_progress;
    std::shared_ptr<ProgressRelay> m_relay; // the running export's progress, posted from the workers
    QString m_errorMessage;
    QString m_noteText;
    ResultBanner *m_banner;
};

} // namespace quorlin
