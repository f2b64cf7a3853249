#pragma once
// Message boxes and beeps go through one place so that a test (or a headless
// run) can answer them instead of a user.
#include <QImage>
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace qv {

enum class MsgType { Warning, Error, Information, Confirmation, Custom };

// Buttons as a bit set; the result is one of them.
enum MsgButton : int {
    mbYes = 1, mbNo = 2, mbOK = 4, mbCancel = 8, mbAbort = 16, mbRetry = 32, mbIgnore = 64, mbSave = 128,
    mbDiscard = 256
};

struct MessageRequest {
    QString caption;   // window caption
    QString text;
    MsgType type = MsgType::Information;
    int buttons = mbOK;
    bool stopIcon = false;  // the application's error display
    QImage icon;            // shown instead of the type's icon (the about box)
};

// A hook answers a request with the button pressed. Without a hook a real box is shown.
using MessageHook = std::function<int(const MessageRequest&)>;
void SetMessageHook(MessageHook hook);
MessageHook GetMessageHook();

// Plain information box, captioned with the application title.
void ShowMessage(const QString& text);
// Box with a type icon and a button set; returns the button pressed.
int MessageDlg(const QString& text, MsgType type, int buttons);
// The application's error display for an uncaught exception.
void ShowErrorBox(const QString& text);
// ShowMessage and ShowErrorBox for a handler that must not wait for an
// answer (a measurement's timer tick): the box opens once the handler has
// returned, over `owner` and without blocking anything, and closes with OK.
// While a message of the same text is open over `owner`, no second one opens.
void ShowMessageLater(const QString& text, QWidget* owner);
void ShowErrorBoxLater(const QString& text, QWidget* owner);
// A program's plain about box: `caption`, `text` and `icon` (none: the
// application's icon), with an OK button.
void ShowAboutBox(const QString& caption, const QString& text, const QImage& icon);

// An input box: caption, prompt and the value to edit; false when cancelled.
using InputHook = std::function<bool(const QString& caption, const QString& prompt, QString& value)>;
void SetInputHook(InputHook hook);
bool InputQuery(const QString& caption, const QString& prompt, QString& value);

// A file dialog's question, and its answer: an empty file name means the
// user cancelled. The filter is the classic text of "description|pattern"
// pairs joined by "|"; filterIndex counts those pairs from 0.
struct FileRequest {
    QString caption;
    QString filter;
    QString defaultSuffix;
    bool save = false;
};
struct FileAnswer {
    QString fileName;
    int filterIndex = 0;
};
using FileChooser = std::function<FileAnswer(const FileRequest&)>;
// The platform's file dialog over `parent`.
FileChooser FileDialogChooser(QWidget* parent);
// The name filters of a classic filter text, one per pair ("Text (*.txt)").
QStringList NameFilters(const QString& filterText);

// The system beep. Tests count beeps through the hook.
using BeepHook = std::function<void(unsigned)>;
void SetBeepHook(BeepHook hook);
void MessageBeep(unsigned type = 0);

// Application title ("Quorvelstange").
QString ApplicationTitle();
void SetApplicationTitle(const QString& title);

} // namespace qv
