// The measurement settings, their app.ini keys and the dialog "Setup".
#include "app/measurement_settings.h"

#include "app/resource_strings.h"

#include "styled/labels.h"

#include "platform/ini_file.h"
#include "platform/convert.h"
#include "platform/dialogs.h"
#include "platform/paths.h"
#include "platform/round.h"

#include <QCheckBox>
#include <QFocusEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QShowEvent>
#include <cmath>
#include <memory>

// Maps a socket number to its stored distance; any n other than 1 to 4, including 0 or negative
// values, lands on Distanz5.
int32_t& TMeasurementSettings::Distanz(int n)
{
    switch (n) {
    case 1: return Distanz1;
    case 2: return Distanz2;
    case 3: return Distanz3;
    case 4: return Distanz4;
    default: return Distanz5;
    }
}

std::array<int32_t, 5> TMeasurementSettings::Distances() const { return {Distanz1, Distanz2, Distanz3, Distanz4, Distanz5}; }

namespace settings {

// Derives the highest socket from the socket bits by rounding log2 of the low seven bits plus one.
// Examples: Config 3 (sockets 1 and 2) gives log2(4) = 2; Config 0 gives 0; Config 127 gives
// log2(128) = 7, which is capped to 6.
int HighestSocket(uint8_t config)
{
    // Bit 6 never comes from the dialog, but a hand-edited file may carry it.
    const auto k = qv::RoundInt(std::log2(static_cast<double>((config & 127) + 1)));
    return std::min(k, 6);
}

QString IniFileName() { return qv::DataFolder() + QStringLiteral("app.ini"); }

namespace {
// All measurement keys live in this one section of app.ini.
const QString kSection = QStringLiteral("Sonstiges");

// Sets a box without running its click rule.
void SetQuietly(QCheckBox* box, bool checked)
{
    // Restores the previous blocking state instead of unblocking, so a caller that has already
    // blocked the box's signals keeps them blocked.
    const bool old = box->blockSignals(true);
    box->setChecked(checked);
    box->blockSignals(old);
}
} // namespace

void ReadIni(TMeasurementSettings& values, TSettingsDialog* dialog)
{
    const qv::IniFile ini(IniFileName());
    // Both Config and Valid keep only their low byte, so an out-of-range value in a hand-edited
    // file wraps instead of failing.
    values.Config = static_cast<uint8_t>(ini.ReadInteger(kSection, QStringLiteral("Config"), kDefaultConfig) & 0xFF);
    static const int defaults[] = {10, 20, 30, 40, 50};
    for (int n = 1; n <= 5; ++n)
        values.Distanz(n) = ini.ReadInteger(kSection, QStringLiteral("Distanz%1").arg(n), defaults[n - 1]);
    values.FirstStart = ini.ReadInteger(kSection, QStringLiteral("FirstStart"), 0);
    values.Wettkampf = ini.ReadBool(kSection, QStringLiteral("Wettkampf"), false);
    // The key stores a boolean, but the setting holds it as 1 or 0.
    values.ManualActivation = ini.ReadBool(kSection, QStringLiteral("manuell"), false) ? 1 : 0;
    values.Valid = static_cast<uint8_t>(ini.ReadInteger(kSection, QStringLiteral("Valid"), 1) & 0xFF);
    values.PlausMin = ini.ReadInteger(kSection, QStringLiteral("PlausMin"), kDefaultPlausMin);
    // The preset's click rule would rewrite Config (and after a Cancel undo
    // the restore), so the boxes only take the stored state.
    if (dialog) {
        // Only the two option boxes are set here; the socket boxes and edits take their values
        // from `values` in LoadSetup when the dialog is shown.
        SetQuietly(dialog->CompetitionBox, values.Wettkampf);
        SetQuietly(dialog->ManualActivationBox, values.ManualActivation != 0);
    }
}

bool WriteIniFile(const TMeasurementSettings& values, QString* error)
{
    // Not const, unlike in ReadIni, because WriteValues changes the file.
    qv::IniFile ini(IniFileName());
    const auto number = [](int v) { return QString::number(v); };
    const auto flag = [](bool b) { return b ? QStringLiteral("1") : QStringLiteral("0"); };
    // one write for all keys: the file never holds half of the new values
    const bool ok = ini.WriteValues(kSection, {{QStringLiteral("Config"), number(values.Config)},
                                               {QStringLiteral("Distanz1"), number(values.Distanz1)},
                                               {QStringLiteral("Distanz2"), number(values.Distanz2)},
                                               {QStringLiteral("Distanz3"), number(values.Distanz3)},
                                               {QStringLiteral("Distanz4"), number(values.Distanz4)},
                                               {QStringLiteral("Distanz5"), number(values.Distanz5)},
                                               {QStringLiteral("FirstStart"), number(1)},
                                               {QStringLiteral("Wettkampf"), flag(values.Wettkampf)},
                                               {QStringLiteral("manuell"), flag(values.ManualActivation != 0)},
                                               {QStringLiteral("Valid"), number(values.Valid)},
                                               {QStringLiteral("PlausMin"), number(values.PlausMin)}});
    // `error` is filled only on failure and only when the caller passed one; on success it is left
    // untouched.
    if (!ok && error)
        *error = ini.ErrorString();
    return ok;
}

QString ValuesInUseText(const TMeasurementSettings& values)
{
    // Only bits 0 to 5 are listed as sockets. For example, Config 5 gives "Buchsen 1, 3", and
    // Config 0 gives "keine".
    QStringList sockets;
    for (int k = 1; k <= 6; ++k)
        if (values.Config & (1 << (k - 1)))
            sockets << QString::number(k);
    QStringList distances;
    for (int32_t d : values.Distances())
        distances << QString::number(d);
    const auto onOff = [](bool b) { return b ? QStringLiteral("ein") : QStringLiteral("aus"); };
    // Names the values in force after a failed save, so the user knows what this run of the
    // program uses even though the file still holds the old values.
    return QStringLiteral("Die Datei bleibt unverändert. Bis zum Ende des Programms gelten: ")
           + QStringLiteral("Buchsen ") + (sockets.isEmpty() ? QStringLiteral("keine") : sockets.join(QStringLiteral(", ")))
           + ((values.Config & kStartFlapBit) ? QStringLiteral(" mit Startklappe") : QStringLiteral(" ohne Startklappe"))
           + QStringLiteral("; Distanzen ") + distances.join(QStringLiteral(", ")) + QStringLiteral(" m")
           + QStringLiteral("; Sperrung %1 ms").arg(values.PlausMin) + QStringLiteral("; Wettkampf ")
           + onOff(values.Wettkampf) + QStringLiteral("; manuell aktivieren ") + onOff(values.ManualActivation != 0)
           + QStringLiteral(".");
}

bool SaveIniFile(const TMeasurementSettings& values)
{
    QString error;
    if (WriteIniFile(values, &error))
        return true;
    // The failure is reported here, so callers only need the return value.
    qv::ShowMessage(SSaveFailedDetail(IniFileName(), error) + QStringLiteral("\n\n") + ValuesInUseText(values));
    return false;
}

bool ExecuteSetup(TMeasurementSettings& values, TSettingsDialog* dialog, bool runActive)
{
    // A dialog is built only when the caller supplies none, and it is destroyed when this function
    // returns.
    std::unique_ptr<TSettingsDialog> own;
    if (!dialog) {
        own = std::make_unique<TSettingsDialog>(values);
        dialog = own.get();
    }
    // The note is decided before exec, so it is in place on the first paint.
    dialog->NextRunNote->setVisible(runActive);
    // Loads the stored values before showing the dialog; the dialog then reloads its controls from
    // them in showEvent.
    ReadIni(values, dialog);
    // Returns 1 only through OKClick's done(1). Cancel, Escape and the close box all go through
    // reject and return 2.
    if (dialog->exec() == 1) {
        // The lock time has no live handler, unlike the distances and boxes, so it is read from
        // its edit only here.
        values.PlausMin = qv::StrToInt(dialog->LockTimeEdit->text());
        // The values chosen hold for this run of the program even when they
        // could not be kept; the user has been told.
        return SaveIniFile(values);
    }
    // The dialog's click rules write into the settings while the user edits them, so after Cancel
    // the file is read again to undo those changes in memory.
    ReadIni(values, dialog);
    return false;
}

} // namespace settings

namespace {

// A socket caption: sunken, read from bottom to top, the text at the bottom
// end so that the check box on top leaves it free.
TStyLabel* MakeCaption(QWidget* parent, const QString& name, const QString& caption, int posY)
{
    // The caption is rotated by 90 degrees so it reads upwards along the socket column. posY
    // places the text far enough down that the check box at the top end leaves it free.
    auto* l = new TStyLabel(parent);
    l->setObjectName(name);
    l->SetLabelFont(StyMakeFont(QStringLiteral("Arial"), -12));
    l->Bevel()->SetMode(bmCustom);
    TStyFxCaption* fx = l->FontFX();
    fx->SetStyle(tdSunken);
    fx->SetAngle(90);
    fx->SetPosX(1);
    fx->SetPosY(static_cast<uint16_t>(posY));
    l->SetAlignment(agBottomLeft);
    l->SetCaption(caption);
    return l;
}

} // namespace

// ---------------------------------------------------------------------------
// TSocketPictures

namespace {

// The housing is 32 by 32 px at offset 4, so its centre (20, 20) is also the socket centre used by
// every picture.
const QRectF kHousing(4, 4, 32, 32);
const QPointF kSocketCentre(20, 20);

void DrawHousing(QPainter& p, const QColor& fill, const QColor& border)
{
    p.setPen(QPen(border, 1.5));
    p.setBrush(fill);
    p.drawRoundedRect(kHousing, 5, 5);
}

// A plug in the socket with its cable leaving downwards to `end`.
void DrawPlug(QPainter& p, const QColor& ring, const QPointF& end)
{
    // The cable starts inside the housing, below the socket, and curves down to `end`. The second
    // control point lies 18 px above `end`, so the cable reaches `end` vertically.
    QPainterPath cable(QPointF(20, 32));
    cable.cubicTo(QPointF(20, 46), QPointF(end.x(), end.y() - 18), end);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0x30, 0x30, 0x30), 5, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(cable);
    p.setPen(QPen(ring, 3));
    p.setBrush(QColor(0x30, 0x30, 0x30));
    p.drawEllipse(kSocketCentre, 11, 11);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x6a, 0x6a, 0x6a));
    p.drawEllipse(kSocketCentre, 4.5, 4.5);
}

// A transparent picture of the list's size, drawn by `draw`.
template <typename Draw>
QPixmap Picture(Draw draw)
{
    // The pixmap has the list's fixed size, so all three pictures line up in the same label
    // geometry.
    QPixmap pm(TSocketPictures::Width, TSocketPictures::Height);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
    return pm;
}

// A socket in use: the housing with a plug whose cable ends at `end`.
void DrawPluggedSocket(QPainter& p, const QColor& ring, const QPointF& end)
{
    // The housing is drawn before the plug, so the plug's ring and cable lie on top of it.
    DrawHousing(p, QColor(0xd6, 0xd6, 0xd6), QColor(0x50, 0x50, 0x50));
    DrawPlug(p, ring, end);
}

QPixmap DrawSocketInUse()
{
    return Picture([](QPainter& p) {
        // The cable runs straight down to 3 px above the bottom edge.
        DrawPluggedSocket(p, QColor(0x2f, 0xa8, 0x4f), QPointF(20, TSocketPictures::Height - 3));
    });
}

QPixmap DrawSocketFree()
{
    return Picture([](QPainter& p) {
        const QColor grey(0x8a, 0x8a, 0x8a);
        DrawHousing(p, QColor(0xf2, 0xf2, 0xf2), QColor(0xa8, 0xa8, 0xa8));
        p.setPen(QPen(grey, 1.5));
        p.setBrush(Qt::white);
        p.drawEllipse(kSocketCentre, 11, 11);
        // Empty pin holes of a round connector.
        p.setPen(Qt::NoPen);
        p.setBrush(grey);
        for (int i = 0; i < 5; ++i) {
            // For i = 0 to 4 the angle runs from π to 2π in steps of π/4. Because sin is negative
            // there, the holes lie on the lower half circle around (20, 21); for i = 2 the hole is
            // at (20, 27).
            const double a = M_PI * (1.0 + i / 4.0);
            p.drawEllipse(QPointF(20 + 6 * std::cos(a), 21 - 6 * std::sin(a)), 1.7, 1.7);
        }
        p.drawEllipse(QPointF(20, 21), 1.7, 1.7);
    });
}

QPixmap DrawStartFlap()
{
    return Picture([](QPainter& p) {
        const QColor orange(0xe0, 0x7b, 0x00);
        // The cable ends higher and further right than in the in-use picture, so it meets the flap
        // drawn below.
        DrawPluggedSocket(p, orange, QPointF(26, TSocketPictures::Height - 17));
        // The flap: a plate raised on its hinge above a base.
        const int base = TSocketPictures::Height - 5;
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x50, 0x50, 0x50));
        p.drawRect(QRectF(3, base, 34, 4));
        p.setPen(QPen(orange, 5, Qt::SolidLine, Qt::RoundCap));
        // The plate rises from its hinge at the left, 13 px over 28 px, to the right end.
        p.drawLine(QPointF(7, base - 2), QPointF(35, base - 15));
        p.setPen(QPen(QColor(0x30, 0x30, 0x30), 1.5));
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(7, base - 2), 2.8, 2.8);
    });
}

} // namespace

// Image(index) receives SocketInUse, SocketFree and StartFlap, so those constants must match this
// order.
TSocketPictures::TSocketPictures() : images_{DrawSocketInUse(), DrawSocketFree(), DrawStartFlap()} {}

// ---------------------------------------------------------------------------
// TSettingsDialog

namespace {
constexpr int kColumn = 75;  // width of one socket column
constexpr int kEditWidth = 30;
} // namespace

// The dialog keeps a reference to `values` and writes into it while the user clicks, so `values`
// must outlive the dialog.
TSettingsDialog::TSettingsDialog(TMeasurementSettings& values, QWidget* owner) : QDialog(owner), values_(values)
{
    setWindowTitle(QStringLiteral("Setup"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // Controls must exist before ArrangeControls, which reads their size hints.
    CreateControls();
    ArrangeControls();
}

TSettingsDialog::~TSettingsDialog() = default;

void TSettingsDialog::CreateControls()
{
    // The per-socket arrays are indexed 1 to 6 and index 0 stays unused; socketBox_ also uses
    // index 8 for the flap.
    for (int k = 1; k <= 6; ++k) {
        auto* img = new QLabel(this);
        img->setObjectName(QStringLiteral("Image%1").arg(k));
        img->setAlignment(Qt::AlignCenter);
        QPalette pal = img->palette();
        // The white background appears only while ShowImage turns on the auto-fill for an opaque
        // picture.
        pal.setColor(QPalette::Window, Qt::white);
        img->setPalette(pal);
        image_[k] = img;

        slot_[k] = MakeCaption(this, QStringLiteral("Slot%1").arg(k), QStringLiteral("Buchse %1").arg(k), 52);

        auto* box = new QCheckBox(this);
        box->setObjectName(QStringLiteral("SocketBox%1").arg(k));
        box->setProperty("Tag", k);
        socketBox_[k] = box;
    }
    StartFlapCaption = MakeCaption(this, QStringLiteral("StartFlapCaption"), QStringLiteral("Startklappe"), 62);
    StartFlapBox = new QCheckBox(this);
    StartFlapBox->setObjectName(QStringLiteral("StartFlapBox"));
    StartFlapBox->setProperty("Tag", 8);
    // The flap box shares the socket slot table, so SocketBoxClick and SetSocketBit handle it by
    // tag. Tag 8 maps to bit 1 << 7, which is 128.
    socketBox_[8] = StartFlapBox;

    GroupBoxTyp = new QGroupBox(QStringLiteral("Typ"), this);
    GroupBoxDistanz = new QGroupBox(QStringLiteral("Distanz"), this);
    GroupBoxOptionen = new QGroupBox(QStringLiteral("Zusätzliche Optionen"), this);
    LabelStart = new QLabel(QStringLiteral("START"), GroupBoxDistanz);
    for (int k = 1; k <= 6; ++k) {
        auto* dls = new QCheckBox(QStringLiteral("DLS"), GroupBoxTyp);
        dls->setObjectName(QStringLiteral("DLS%1").arg(k));
        dls->setProperty("Tag", k);
        dls->setEnabled(false);
        dls_[k] = dls;

        auto* pos = new QLineEdit(GroupBoxDistanz);
        pos->setObjectName(QStringLiteral("Pos%1").arg(k));
        pos->setAlignment(Qt::AlignRight);
        pos->installEventFilter(this);
        pos_[k] = pos;
        auto* m = new QLabel(QStringLiteral("m"), GroupBoxDistanz);
        m->setObjectName(QStringLiteral("M%1").arg(k));
        m_[k] = m;
        // Edit k holds distance k − 1 through its tag, so the edit of socket 1 has none and is
        // hidden below. The start texts 10, 20, … are placeholders until LoadSetup writes the
        // stored distances.
        if (k >= 2) {
            pos->setProperty("Tag", k - 1);
            pos->setText(QString::number(10 * (k - 1)));
        }
        // Sockets are switched on from socket 1 upwards.
        pos->setEnabled(k <= 2);
        socketBox_[k]->setEnabled(k <= 2);
    }
    pos_[1]->hide();
    m_[1]->hide();

    LabelSperrung = new QLabel(QStringLiteral("Sperrung jeder\nQuorvelstange \nnach Auslösung :"), GroupBoxOptionen);
    LockTimeEdit = new QLineEdit(QString::number(settings::kDefaultPlausMin), GroupBoxOptionen);
    LockTimeEdit->setObjectName(QStringLiteral("LockTimeEdit"));
    LockTimeEdit->setAlignment(Qt::AlignRight);
    LabelMs = new QLabel(QStringLiteral("ms"), GroupBoxOptionen);
    CompetitionBox = new QCheckBox(QStringLiteral("Wettkampf"), GroupBoxOptionen);
    CompetitionBox->setObjectName(QStringLiteral("CompetitionBox"));
    ManualActivationBox = new QCheckBox(QStringLiteral("Quorvelstange manuell aktivieren"), GroupBoxOptionen);
    ManualActivationBox->setObjectName(QStringLiteral("ManualActivationBox"));

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    // The run being measured keeps the settings it started with.
    NextRunNote = new QLabel(QStringLiteral("Änderungen gelten ab der nächsten Messung."), this);
    NextRunNote->setObjectName(QStringLiteral("NextRunNote"));
    NextRunNote->setWordWrap(true);
    NextRunNote->hide();

    // Every socket box and the flap box feed the same handler with their tag, so the bit, the
    // picture and the neighbour rules stay in one place.
    for (int t : {1, 2, 3, 4, 5, 6, 8})
        connect(socketBox_[t], &QCheckBox::toggled, this, [this, t](bool c) { SocketBoxClick(t, c); });
    for (int k = 1; k <= 6; ++k)
        connect(dls_[k], &QCheckBox::toggled, this, &TSettingsDialog::CountChannels);
    connect(CompetitionBox, &QCheckBox::toggled, this, &TSettingsDialog::CompetitionPresetClick);
    connect(ManualActivationBox, &QCheckBox::toggled, this, &TSettingsDialog::ManualActivationClick);
    connect(OKButton, &QPushButton::clicked, this, &TSettingsDialog::OKClick);
    // Cancel goes through the overridden reject, so its result is 2, the same as Escape and the
    // close box.
    connect(CancelButton, &QPushButton::clicked, this, &TSettingsDialog::reject);
}

void TSettingsDialog::ArrangeControls()
{
    // The socket columns. A caption is as wide as the check box that sits on
    // its top end.
    const QSize boxSize = socketBox_[1]->sizeHint();
    // The caption is at least 13 px wide even when the style's check box is narrower.
    const int captionWidth = std::max(13, boxSize.width());
    for (int k = 1; k <= 6; ++k) {
        const int x = (k - 1) * kColumn;
        image_[k]->setGeometry(x + 10, 10, TSocketPictures::Width, TSocketPictures::Height);
        const int right = image_[k]->geometry().right() + 1;
        TStyBaseLabel_SetFlag(slot_[k], 0, false);
        // Caption and check box start at the same point right of the picture; the box covers the
        // caption's top end, and the caption's text sits at its bottom.
        slot_[k]->setGeometry(right + 2, 10, captionWidth, image_[k]->height());
        socketBox_[k]->setGeometry(right + 2, 10, captionWidth, boxSize.height());
    }
    TStyBaseLabel_SetFlag(StartFlapCaption, 0, false);
    // The flap column sits one caption width right of socket 1's caption, between the first and
    // second socket columns.
    StartFlapCaption->setGeometry(slot_[1]->x() + captionWidth, 10, captionWidth, image_[1]->height());
    StartFlapBox->setGeometry(StartFlapCaption->x(), socketBox_[1]->y(), captionWidth, boxSize.height());
    // The boxes are raised above the captions created before them, so the overlapping captions
    // cannot swallow their clicks.
    for (int t : {1, 2, 3, 4, 5, 6, 8})
        socketBox_[t]->raise();

    // Inside the group boxes the rows start below the title.
    GroupBoxTyp->ensurePolished();
    // The extra offset needed to clear the group box title under the current style, above a 10 px
    // base margin; it is never negative.
    const int dy = std::max(0, GroupBoxTyp->contentsRect().top() - 10);
    const int boxLeft = 10;
    const int boxWidth = boxLeft + socketBox_[6]->x();
    const int editHeight = pos_[2]->sizeHint().height();
    for (int k = 1; k <= 6; ++k) {
        const int x = (k - 1) * kColumn;
        dls_[k]->adjustSize();
        dls_[k]->move(x + 2, 15 + dy);
        // Each distance edit starts 15 px left of its column, so it straddles the gap between two
        // sockets, where its distance lies.
        pos_[k]->setGeometry(x - 15, 12 + dy, kEditWidth, editHeight);
        m_[k]->adjustSize();
        m_[k]->move(x + 15 + 2, pos_[k]->y() + (editHeight - m_[k]->height()) / 2);
    }
    LabelStart->adjustSize();
    LabelStart->move(2, m_[2]->y());

    int y = image_[1]->geometry().bottom() + 1 + 8;
    // The group heights come from their children's bottoms in the group's own coordinates, plus an
    // 8 px margin.
    GroupBoxTyp->setGeometry(boxLeft, y, boxWidth, dls_[1]->geometry().bottom() + 1 + 8);
    y = GroupBoxTyp->geometry().bottom() + 1 + 6;
    GroupBoxDistanz->setGeometry(boxLeft, y, boxWidth, pos_[2]->geometry().bottom() + 1 + 8);
    y = GroupBoxDistanz->geometry().bottom() + 1 + 6;

    // Lock time: label, edit, unit; the two options to the right.
    LabelSperrung->adjustSize();
    LabelSperrung->move(10, 8 + dy);
    const int midY = LabelSperrung->y() + LabelSperrung->height() / 2;
    LockTimeEdit->setGeometry(LabelSperrung->geometry().right() + 1 + 8, midY - editHeight / 2, 50, editHeight);
    LabelMs->adjustSize();
    LabelMs->move(LockTimeEdit->geometry().right() + 1 + 4, midY - LabelMs->height() / 2);
    CompetitionBox->adjustSize();
    ManualActivationBox->adjustSize();
    // The two options in a column at the right end, or under the lock time
    // when a large font leaves no room beside it.
    int optionsX = boxWidth - ManualActivationBox->width() - 10;
    int optionsY = LabelSperrung->y();
    // For example, if the manual-activation box is so wide that optionsX falls within 16 px of the
    // "ms" label, both options move under the lock-time row.
    if (optionsX < LabelMs->geometry().right() + 1 + 16) {
        optionsX = LabelSperrung->x();
        optionsY = std::max(LabelSperrung->geometry().bottom(), LockTimeEdit->geometry().bottom()) + 1 + 8;
    }
    CompetitionBox->move(optionsX, optionsY);
    ManualActivationBox->move(optionsX, CompetitionBox->geometry().bottom() + 1 + 6);
    const int optionsBottom = std::max(LabelSperrung->geometry().bottom(), ManualActivationBox->geometry().bottom()) + 1;
    GroupBoxOptionen->setGeometry(boxLeft, y, boxWidth, optionsBottom + 10);

    // OK right-aligned with the last box, Cancel left of it.
    OKButton->adjustSize();
    CancelButton->adjustSize();
    // Both buttons share one width of at least 75 px, so a translated or larger caption widens
    // both.
    const int buttonWidth = std::max({OKButton->width(), CancelButton->width(), 75});
    OKButton->resize(buttonWidth, OKButton->height());
    CancelButton->resize(buttonWidth, CancelButton->height());
    OKButton->move(GroupBoxOptionen->geometry().right() + 1 - buttonWidth, GroupBoxOptionen->geometry().bottom() + 1 + 5);
    CancelButton->move(OKButton->x() - 5 - buttonWidth, OKButton->y());
    // The note of a run being measured, left of the buttons.
    const int noteWidth = std::max(80, CancelButton->x() - 10 - boxLeft);
    // The note is at least one button high and grows if its wrapped text needs more lines.
    const int noteHeight = std::max(OKButton->height(), NextRunNote->heightForWidth(noteWidth));
    NextRunNote->setGeometry(boxLeft, OKButton->y(), noteWidth, noteHeight);

    const int width = slot_[6]->geometry().right() + 1 + 20;
    // The height leaves room for the button row: the note starts 6 px below the options group and
    // ends 5 px above the window bottom.
    const int height = GroupBoxOptionen->geometry().bottom() + 1 + noteHeight + 10;
    setFixedSize(width, height);
}

void TSettingsDialog::ShowImage(int picture, int index, bool opaque)
{
    image_[picture]->setPixmap(Pictures.Image(index));
    // Free sockets get a transparent background, and sockets in use get the white panel set up in
    // CreateControls.
    image_[picture]->setAutoFillBackground(opaque);
    image_[picture]->update();
}

void TSettingsDialog::RefreshCaption()
{
    // Shows the raw Config byte; for example, sockets 1 and 2 in use give "Setup ( 3 ) ".
    setWindowTitle(QStringLiteral("Setup ( %1 ) ").arg(values_.Config));
}

void TSettingsDialog::LoadSetup()
{
    const uint8_t config = values_.Config;
    for (int k = 1; k <= 6; ++k) {
        const bool inUse = config & (1u << (k - 1));
        ShowImage(k, inUse ? TSocketPictures::SocketInUse : TSocketPictures::SocketFree, inUse);
        // A change of state emits toggled, so SocketBoxClick runs and rewrites the same bit. Boxes
        // already in the right state emit nothing.
        socketBox_[k]->setChecked(inUse);
    }
    const bool flap = config & settings::kStartFlapBit;
    // This runs after the loop, so the flap picture replaces the socket 1 picture the loop set.
    if (flap)
        image_[1]->setPixmap(Pictures.Image(TSocketPictures::StartFlap));
    for (int k = 2; k <= 6; ++k)
        pos_[k]->setText(QString::number(values_.Distanz(k - 1)));
    StartFlapBox->setChecked(flap);
    // Only the highest socket needs its neighbour rule run: that rule disables the sockets two or
    // more above it, enables or disables the next one, and locks the one below.
    if (const int k = settings::HighestSocket(config); k > 0)
        EnableNeighbourSockets(k, socketBox_[k]->isChecked());
    LockTimeEdit->setText(QString::number(values_.PlausMin));
    // The boxes may not have changed (after a Cancel, say), so their rules
    // did not run: bring the derived states up to date.
    CheckConfig();
    CountChannels();
    ApplyCompetitionLock();
}

void TSettingsDialog::SocketBoxClick(int tag, bool checked)
{
    // Socket clicks redraw their own picture as opaque, even when free, while LoadSetup draws free
    // sockets transparent.
    if (tag <= 6) {
        ShowImage(tag, checked ? TSocketPictures::SocketInUse : TSocketPictures::SocketFree, true);
    } else {
        // Without the flap the first picture shows socket 1 again.
        const bool socket1 = socketBox_[1]->isChecked();
        ShowImage(1, checked ? TSocketPictures::StartFlap : socket1 ? TSocketPictures::SocketInUse : TSocketPictures::SocketFree, true);
    }
    SetSocketBit(tag, checked);
    CheckConfig();
    EnableNeighbourSockets(tag, checked);
    CountChannels();
}

void TSettingsDialog::SetSocketBit(int tag, bool checked)
{
    // Tag t sets bit t − 1. For example, with Config 3, unchecking socket 2 gives 3 & ~2 = 1.
    const auto bit = static_cast<uint8_t>(1u << (tag - 1));
    if (checked)
        values_.Config |= bit;
    else
        values_.Config &= static_cast<uint8_t>(~bit);
    RefreshCaption();
}

// Manual activation is offered only while Config is 0 or 1, meaning at most socket 1 and no other
// bit. A box already checked stays checked.
void TSettingsDialog::CheckConfig() { ManualActivationBox->setEnabled(values_.Config < 2); }

void TSettingsDialog::EnableNeighbourSockets(int tag, bool checked)
{
    // The flap tag 8 takes part in no neighbour rule.
    if (tag < 1 || tag > 6)
        return;
    // Checking or unchecking socket `tag` disables every socket two or more above it, so sockets
    // can only be switched on in a row from socket 1 upwards.
    if (tag < 5)
        for (int i = tag + 2; i <= 6; ++i) {
            socketBox_[i]->setEnabled(false);
            dls_[i]->setEnabled(false);
        }
    if (tag < 6)
        socketBox_[tag + 1]->setEnabled(checked);
    dls_[tag]->setEnabled(checked);
    if (!checked)
        dls_[tag]->setChecked(false);
    // A socket cannot be unchecked while the one above it is in use. For example, with socket 3
    // checked, box 2 is disabled and box 4 enabled; unchecking 3 reverses both.
    if (tag >= 2)
        socketBox_[tag - 1]->setEnabled(!checked);
    // Edit 2 is not covered here, because ApplyCompetitionLock alone controls it.
    if (tag >= 3)
        pos_[tag]->setEnabled(checked);
}

void TSettingsDialog::CountChannels()
{
    int channels = 0;
    for (int k = 1; k <= 6; ++k)
        if (values_.Config & (1u << (k - 1)))
            channels += dls_[k]->isChecked() ? 2 : 1;
    const uint8_t c = values_.Config;
    // At most six channels; the start flap needs a socket after socket 1.
    OKButton->setEnabled(channels < 7 && c != 0 && c != 64 && c != 129);
}

void TSettingsDialog::CompetitionPresetClick()
{
    const bool on = CompetitionBox->isChecked();
    values_.Wettkampf = on;
    if (on) {
        const bool preset[] = {true, false, true, true, false, false};
        for (int k = 1; k <= 6; ++k)
            socketBox_[k]->setChecked(preset[k - 1]);
    } else {
        socketBox_[1]->setEnabled(true);
        // Socket 4 is unchecked before socket 3, so each step unchecks the highest socket first.
        // The call on socket 2 then reapplies its neighbour rule and opens socket 3 again.
        socketBox_[4]->setChecked(false);
        socketBox_[3]->setChecked(false);
        SocketBoxClick(2, socketBox_[2]->isChecked());
    }
    ApplyCompetitionLock();
    CheckConfig();
}

void TSettingsDialog::ApplyCompetitionLock()
{
    if (CompetitionBox->isChecked()) {
        for (int k = 1; k <= 6; ++k) {
            // The flap box is not part of this lock; only the six socket boxes and their distances
            // are frozen.
            socketBox_[k]->setEnabled(false);
            pos_[k]->setEnabled(false);
        }
    } else {
        // The first distance belongs to no socket rule; only the preset locks it.
        pos_[2]->setEnabled(true);
    }
}

void TSettingsDialog::ManualActivationClick()
{
    values_.ManualActivation = ManualActivationBox->isChecked() ? 1 : 0;
}

void TSettingsDialog::PosEnter(int k)
{
    // The text is stored as soon as the edit gains focus, and the caption is refreshed at the same
    // time.
    values_.Distanz(k - 1) = qv::StrToInt(pos_[k]->text());
    RefreshCaption();
}

void TSettingsDialog::PosExit(int k)
{
    QLineEdit* e = pos_[k];
    int32_t& d = values_.Distanz(k - 1);
    // An empty, zero or non-numeric entry falls back to the last stored distance. For example,
    // typing "0" restores the previous value.
    if (e->text().isEmpty() || qv::StrToIntDef(e->text(), 0) == 0)
        e->setText(QString::number(d));
    d = qv::StrToInt(e->text());
}

void TSettingsDialog::OKClick()
{
    // Enter takes OK without leaving the edit: keep what was typed.
    for (int k = 2; k <= 6; ++k)
        if (focusWidget() == pos_[k])
            PosExit(k);
    // Returns 1, which ExecuteSetup takes as OK.
    done(1);
}

void TSettingsDialog::reject() { done(2); }

void TSettingsDialog::showEvent(QShowEvent* e)
{
    // Not when the window system merely restores it: that would drop the live edits.
    if (!e->spontaneous())
        LoadSetup();
    QDialog::showEvent(e);
}

bool TSettingsDialog::eventFilter(QObject* watched, QEvent* e)
{
    int k = 2;
    // Only edits 2 to 6 are filtered; the hidden edit 1 and all other controls pass through.
    while (k <= 6 && pos_[k] != watched)
        ++k;
    if (k > 6)
        return QDialog::eventFilter(watched, e);
    switch (e->type()) {
    case QEvent::KeyPress: {
        const auto* ke = static_cast<QKeyEvent*>(e);
        const QString text = ke->text();
        switch (ke->key()) {
        case Qt::Key_Backspace:
        case Qt::Key_Delete:
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            return false;
        default:
            break;
        }
        // Keys without text, such as the arrows, and single digits reach the edit. Any other
        // character beeps and is swallowed.
        if (text.isEmpty() || (text.size() == 1 && text[0] >= QChar('0') && text[0] <= QChar('9')))
            return false;
        qv::MessageBeep(0);
        return true;
    }
    case QEvent::FocusIn:
    case QEvent::FocusOut: {
        // Only moves between the dialog's controls count, not window switches.
        const auto reason = static_cast<QFocusEvent*>(e)->reason();
        // A focus change caused by switching windows or by a popup neither stores nor restores a
        // distance.
        if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason || !isVisible())
            break;
        if (e->type() == QEvent::FocusIn)
            PosEnter(k);
        else
            PosExit(k);
        break;
    }
    default:
        break;
    }
    return QDialog::eventFilter(watched, e);
}
