/*
 * Routes every message box, input box and beep through a hook when one is set, and through Qt's
 * dialogs otherwise. The three hooks and the application title are globals behind one mutex. Each
 * caller copies a hook under the lock and calls it with the lock released, so a hook may itself
 * set a hook. A request is built as a MessageRequest and mapped onto a QMessageBox by SetUpBox.
 * RunBox then shows it modally and turns Qt's button back into its mb bit, while OpenBoxLater
 * posts a non-modal box to the next turn of the event loop. NameFilters and FileDialogChooser turn
 * the classic "description|pattern" filter text into Qt's name filters and map the chosen filter
 * back to its pair index.
 */
#include "platform/dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <mutex>

namespace qv {
namespace {
// Held only while a hook or the title is copied or assigned, never while a hook or a dialog runs.
std::mutex g_lock;
MessageHook g_hook;
BeepHook g_beep;
InputHook g_input;
QString g_title = QStringLiteral("Quorvelstange");

// Returns a copy so the caller runs the hook unlocked; an empty function means no hook is set.
MessageHook CurrentHook()
{
    std::lock_guard<std::mutex> l(g_lock);
    return g_hook;
}

struct ButtonMap {
    int bit;
    QMessageBox::StandardButton sb;
};
// SetUpBox reads this table from bit to Qt button and RunBox reads it back, so a new button needs
// only a new row here.
const ButtonMap kButtons[] = {
    {mbYes, QMessageBox::Yes},       {mbNo, QMessageBox::No},         {mbOK, QMessageBox::Ok},
    {mbCancel, QMessageBox::Cancel}, {mbAbort, QMessageBox::Abort},   {mbRetry, QMessageBox::Retry},
    {mbIgnore, QMessageBox::Ignore}, {mbSave, QMessageBox::Save},     {mbDiscard, QMessageBox::Discard}};

// Caption, text, icon and buttons of a request on `box`.
void SetUpBox(QMessageBox& box, const MessageRequest& r)
{
    box.setWindowTitle(r.caption);
    box.setText(r.text);
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // Error or stopIcon gives the critical icon. An information box with only OK and the
    // application title as caption, which is exactly what PlainMessage builds, gets no icon, while
    // other information boxes get the information icon. Custom keeps no icon.
    if (r.stopIcon || r.type == MsgType::Error)
        icon = QMessageBox::Critical;
    else if (r.type == MsgType::Warning)
        icon = QMessageBox::Warning;
    else if (r.type == MsgType::Information)
        icon = r.buttons == mbOK && r.caption == ApplicationTitle() ? QMessageBox::NoIcon : QMessageBox::Information;
    else if (r.type == MsgType::Confirmation)
        icon = QMessageBox::Question;
    box.setIcon(icon);
    // A given image replaces the type's icon; the about box uses this.
    if (!r.icon.isNull())
        box.setIconPixmap(QPixmap::fromImage(r.icon));
    QMessageBox::StandardButtons sbs;
    // E.g. mbYes|mbNo (3) sets Qt's Yes and No; bits without a row in kButtons are ignored.
    for (const auto& m : kButtons)
        if (r.buttons & m.bit)
            sbs |= m.sb;
    box.setStandardButtons(sbs);
}

int RunBox(const MessageRequest& r)
{
    // A hook's return value is the answer as it stands, and no box is created.
    if (MessageHook hook = CurrentHook())
        return hook(r);

    QMessageBox box;
    SetUpBox(box, r);
    // exec returns the pressed StandardButton, which is mapped back to its bit through the same
    // table.
    int res = box.exec();
    for (const auto& m : kButtons)
        if (res == m.sb)
            return m.bit;
    // Any other result falls back to Cancel if it was offered, else No if offered, else OK.
    return (r.buttons & mbCancel) ? mbCancel : (r.buttons & mbNo) ? mbNo : mbOK;
}

// A box opened by OpenBoxLater over `parent` that shows `r` and is still open.
bool ShownOver(QWidget* parent, const MessageRequest& r)
{
    // With a parent only its direct children are searched; without one the top-level widgets,
    // where a parentless box lives. The parentWidget check keeps a null parent from matching boxes
    // that have an owner.
    const QList<QWidget*> candidates =
        parent ? parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly) : QApplication::topLevelWidgets();
    for (QWidget* w : candidates)
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible() && box->parentWidget() == parent &&
                                                       box->text() == r.text && box->windowTitle() == r.caption)
            return true;
    return false;
}

// Opens the box once the running handler has returned, without waiting for
// its answer: whatever runs on timers meanwhile goes on. With `single`, a
// box of the same message still open over `owner` stands for this one.
void OpenBoxLater(const MessageRequest& r, QWidget* owner, bool single = false)
{
    QPointer<QWidget> parent(owner);
    // The request is captured by value and the owner through a QPointer. `owned` records whether
    // an owner was given at all, so that a null pointer later tells a destroyed owner apart from
    // none. A zero delay runs the lambda from qApp's event loop after the current handler returns.
    QTimer::singleShot(0, qApp, [r, parent, owned = owner != nullptr, single] {
        // A hook set by the time the timer fires takes the request instead, and its answer is
        // dropped.
        if (MessageHook hook = CurrentHook()) {
            hook(r);
            return;
        }
        if (owned && !parent)
            return;  // its window has gone meanwhile
        if (single && ShownOver(parent, r))
            return;  // boxes of one text on top of each other would need one OK each
        // Parented to the owner so it is destroyed with it; WA_DeleteOnClose frees it once closed,
        // since no pointer to it is kept.
        auto* box = new QMessageBox(parent);
        box->setAttribute(Qt::WA_DeleteOnClose);
        // Non-modal so the owner and the other windows stay usable while the box is open.
        box->setWindowModality(Qt::NonModal);
        SetUpBox(*box, r);
        box->show();
    });
}
} // namespace

void SetMessageHook(MessageHook hook)
{
    std::lock_guard<std::mutex> l(g_lock);
    g_hook = std::move(hook);
}

MessageHook GetMessageHook()
{
    std::lock_guard<std::mutex> l(g_lock);
    return g_hook;
}

namespace {
// With the title caption and OK only, SetUpBox gives this request no icon.
MessageRequest PlainMessage(const QString& text)
{
    MessageRequest r;
    r.caption = ApplicationTitle();
    r.text = text;
    r.type = MsgType::Information;
    r.buttons = mbOK;
    return r;
}

MessageRequest ErrorMessage(const QString& text)
{
    MessageRequest r;
    r.caption = ApplicationTitle();
    r.text = text;
    r.type = MsgType::Error;
    r.buttons = mbOK;
    // stopIcon forces the critical icon, whatever the type.
    r.stopIcon = true;
    return r;
}
} // namespace

void ShowMessage(const QString& text) { RunBox(PlainMessage(text)); }

// Only this call passes single=true: an identical message already open over the same owner makes a
// second one drop, while error boxes always open.
void ShowMessageLater(const QString& text, QWidget* owner) { OpenBoxLater(PlainMessage(text), owner, true); }

int MessageDlg(const QString& text, MsgType type, int buttons)
{
    MessageRequest r;
    // The caption follows the type: one fixed German caption for each of the four standard types,
    // or the application title for Custom.
    switch (type) {
    case MsgType::Warning: r.caption = QStringLiteral("Warnung"); break;
    case MsgType::Error: r.caption = QStringLiteral("Fehler"); break;
    case MsgType::Information: r.caption = QStringLiteral("Information"); break;
    case MsgType::Confirmation: r.caption = QStringLiteral("Bestätigen"); break;
    case MsgType::Custom: r.caption = ApplicationTitle(); break;
    }
    r.text = text;
    r.type = type;
    r.buttons = buttons;
    return RunBox(r);
}

void ShowErrorBox(const QString& text) { RunBox(ErrorMessage(text)); }

void ShowErrorBoxLater(const QString& text, QWidget* owner) { OpenBoxLater(ErrorMessage(text), owner); }

void ShowAboutBox(const QString& caption, const QString& text, const QImage& icon)
{
    MessageRequest r;
    r.caption = caption;
    r.text = text;
    r.type = MsgType::Information;
    r.buttons = mbOK;
    r.icon = icon;
    // Without an image, the application's window icon at 32×32 is used.
    if (r.icon.isNull())
        r.icon = QApplication::windowIcon().pixmap(32, 32).toImage();
    RunBox(r);
}

void SetInputHook(InputHook hook)
{
    std::lock_guard<std::mutex> l(g_lock);
    g_input = std::move(hook);
}

bool InputQuery(const QString& caption, const QString& prompt, QString& value)
{
    // The same copy-then-call pattern as the message hook, so a hook may change the hooks.
    InputHook hook;
    {
        std::lock_guard<std::mutex> l(g_lock);
        hook = g_input;
    }
    if (hook)
        return hook(caption, prompt, value);
    bool ok = false;
    // Parented to the active window, null when none is active, and prefilled with the current
    // value. value changes only on OK, so a cancel leaves the caller's text as it was.
    QString text = QInputDialog::getText(QApplication::activeWindow(), caption, prompt, QLineEdit::Normal, value, &ok);
    if (ok)
        value = text;
    return ok;
}

void SetBeepHook(BeepHook hook)
{
    std::lock_guard<std::mutex> l(g_lock);
    g_beep = std::move(hook);
}

void MessageBeep(unsigned type)
{
    BeepHook hook;
    {
        std::lock_guard<std::mutex> l(g_lock);
        hook = g_beep;
    }
    // With a hook, no system beep sounds; the hook gets the type unchanged.
    if (hook)
        hook(type);
    else
        QApplication::beep();
}

QString ApplicationTitle()
{
    std::lock_guard<std::mutex> l(g_lock);
    return g_title;
}

void SetApplicationTitle(const QString& title)
{
    {
        std::lock_guard<std::mutex> l(g_lock);
        g_title = title;
    }
    // qApp is null before the application object exists, and the title is then only stored.
    if (qApp)
        QApplication::setApplicationName(title);
}

QStringList NameFilters(const QString& filterText)
{
    const QStringList parts = filterText.split(QChar('|'));
    QStringList out;
    // Walks description/pattern pairs; a trailing description without patterns is dropped. E.g.
    // "Texte|*.txt;*.csv|Alle|*.*" gives "Texte (*.txt *.csv)" and "Alle (*.*)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString& description = parts[i];
        // Semicolons become spaces because Qt separates the patterns inside the parentheses by
        // spaces.
        const QString patterns = QString(parts[i + 1]).replace(QChar(';'), QChar(' '));
        // Qt reads the patterns from the parentheses of the description.
        if (description.contains(QChar('(') + patterns + QChar(')')))
            out << description;
        else
            out << description + QStringLiteral(" (") + patterns + QChar(')');
    }
    return out;
}

FileChooser FileDialogChooser(QWidget* parent)
{
    // QPointer, so a chooser that outlives its parent window opens a parentless dialog instead of
    // using a dangling one.
    QPointer<QWidget> owner(parent);
    return [owner](const FileRequest& r) -> FileAnswer {
        const QStringList filters = NameFilters(r.filter);
        QFileDialog dlg(owner, r.caption);
        dlg.setAcceptMode(r.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        dlg.setFileMode(QFileDialog::AnyFile); // the caller tells a missing file itself
        dlg.setNameFilters(filters);
        dlg.setDefaultSuffix(r.defaultSuffix);
        // Cancel or an empty selection gives a default FileAnswer: an empty name and index 0.
        if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
            return {};
        // List position equals pair number because NameFilters emits one entry per pair. indexOf's
        // -1 for an unknown filter becomes 0.
        return {dlg.selectedFiles().first(), std::max(0, static_cast<int>(filters.indexOf(dlg.selectedNameFilter())))};
    };
}

} // namespace qv
