#include "styled/about_dialog.h"

#include "platform/dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

namespace {
bool Blank(const QString& s) { return s.trimmed().isEmpty(); }

// Line breaks come as CR LF, LF CR or a lone CR; a label wants one LF.
QString Lines(QString s)
{
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(QStringLiteral("\n\r"), QStringLiteral("\n"));
    s.replace(QChar('\r'), QChar('\n'));
    return s;
}
} // namespace

bool TStyAboutDlg::Execute()
{
    QDialog form(QApplication::activeWindow());
    form.setObjectName(QStringLiteral("StyAboutForm"));
    auto* grid = new QGridLayout(&form);
    grid->setContentsMargins(15, 12, 6, 6);
    grid->setHorizontalSpacing(12);

    auto* image = new QLabel(&form);
    image->setObjectName(QStringLiteral("Image"));
    QIcon icon = QApplication::windowIcon();
    if (icon.isNull())
        icon = form.style()->standardIcon(QStyle::SP_MessageBoxInformation);
    image->setPixmap(icon.pixmap(64, 64));
    image->setFrameShape(QFrame::Box);
    grid->addWidget(image, 0, 0, 4, 1, Qt::AlignTop);

    // A name of blanks counts as empty and falls back to the application title.
    const QString name = Blank(Appname) ? qv::ApplicationTitle() : Appname;
    auto* nameLabel = new QLabel(Lines(name), &form);
    nameLabel->setObjectName(QStringLiteral("NameLabel"));
    QFont nf(QStringLiteral("Arial"));
    nf.setPointSize(AppNameSize);
    nf.setBold(true);
    nameLabel->setFont(nf);
    nameLabel->setTextFormat(Qt::PlainText);
    grid->addWidget(nameLabel, 0, 1);

    auto* versionLabel = new QLabel(Lines(Version), &form);
    versionLabel->setObjectName(QStringLiteral("VersionLabel"));
    QFont vf = versionLabel->font();
    vf.setBold(true);
    versionLabel->setFont(vf);
    versionLabel->setVisible(!Version.isEmpty());
    grid->addWidget(versionLabel, 1, 1);

    auto* sep = new QFrame(&form);
    sep->setFrameShape(QFrame::HLine);
    sep->setFrameShadow(QFrame::Sunken);
    grid->addWidget(sep, 2, 1);

    auto* ok = new QPushButton(QStringLiteral("OK"), &form);
    ok->setObjectName(QStringLiteral("OKButton"));
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, &form, &QDialog::accept);
    grid->addWidget(ok, 4, 1, Qt::AlignRight);

    form.setWindowTitle(CaptionTitle.isEmpty() ? QStringLiteral("Info ") + qv::ApplicationTitle() + QStringLiteral("...")
                                               : CaptionTitle);
    if (OnCustomize)
        OnCustomize(&form);
    form.exec();
    return true;
}
