#include "about/frmabout.h"

#include "platform/system/desktop.h"
#include "platform/system/shell.h"
#include "platform/toolkit/drawingsurface.h"
#include "platform/toolkit/fonts.h"
#include "platform/toolkit/units.h"
#include "resources/pictures.h"
#include "resources/version.h"

#include <QApplication>

namespace {

const QString kSupportAddress = QStringLiteral("support@songshift.app");

const QColor kLabelText(255, 255, 0);
const QColor kLinkNormal = kLabelText;
const QColor kLinkHighlighted(0, 255, 0);

QString u8(const char* text) {
    return QString::fromUtf8(text);
}

} // namespace

FrmAbout::FrmAbout()
    : platform::Window(QStringLiteral("frmAbout"), Border::FixedDialog),
      lblTitle{platform::Label(*this, QStringLiteral("lblTitle(0)")),
               platform::Label(*this, QStringLiteral("lblTitle(1)"))},
      lblDisclaimer(*this, QStringLiteral("lblDisclaimer")),
      lblVersion(*this, QStringLiteral("lblVersion")),
      Line1{platform::Line(*this, QStringLiteral("Line1(0)")),
            platform::Line(*this, QStringLiteral("Line1(1)"))},
      lblDescription(*this, QStringLiteral("lblDescription")),
      picIcon2(*this, QStringLiteral("picIcon2")), picIcon1(*this, QStringLiteral("picIcon1")),
      LCopyRight(*this, QStringLiteral("LCopyRight")),
      LTechSupp(*this, QStringLiteral("LTechSupp")), lMail(*this, QStringLiteral("lMail")),
      cmdOK(*this, QStringLiteral("cmdOK")) {
    createLayout();
    stackControls();
    cmdOK.onClick = [this] { cmdOK_Click(); };
    lMail.onClick = [this] { lMail_Click(); };
    lMail.onMouseMove = [this] { lMail_MouseMove(); };
    onMouseMove = [this] { Form_MouseMove(); };
    onUnload = [this] { m_unloaded = true; };
    Form_Load();
}

FrmAbout::~FrmAbout() = default;

void FrmAbout::createLayout() {
    setCaption(QStringLiteral("О программе  "));
    setClientSize(6000, 3345);
    centreOnScreen();
    widget()->setMouseTracking(true);

    const QFont arial = platform::cyrillicFont(QStringLiteral("Arial"), 9.75);
    const auto yellowLabel = [&](platform::Label& label, float left, float top, float width,
                                 const QString& caption, const QString& tag) {
        label.setBounds(left, top, width, 240);
        label.setForeColor(kLabelText);
        label.setFont(arial);
        label.setTag(tag);
        label.setAutoSize(true);
        label.setCaption(caption);
    };

    cmdOK.setBounds(4440, 2760, 1260, 345);
    cmdOK.setCaption(QStringLiteral("OK"));
    cmdOK.setDefault(true);
    cmdOK.setCancel(true);
    // The window opens with the focus on OK; Tab goes on to the link.
    cmdOK.setFocus();

    lMail.setBounds(2640, 2040, 1605, 240);
    lMail.setForeColor(kLinkNormal);
    lMail.setFont(platform::cyrillicFont(QStringLiteral("MS Sans Serif"), 9.75));
    lMail.setMouseIcon(pictures::handCursor());
    lMail.setAutoSize(true);
    lMail.setLink();

    yellowLabel(LTechSupp, 240, 2040, 2310, QStringLiteral("Техническая поддержка: "),
                QStringLiteral("Technical support: "));
    yellowLabel(LCopyRight, 240, 1680, 1635, QStringLiteral("Авторское право: "),
                QStringLiteral("CopyRight: "));

    picIcon1.setBounds(1200, 240, 480, 480);
    picIcon1.setPicture(pictures::aboutIcon());
    picIcon2.setBounds(480, 240, 615, 495);
    // A screen reader names the pictures.
    picIcon1.widget()->setAccessibleName(QStringLiteral("Значок окна «О программе»"));
    picIcon2.widget()->setAccessibleName(QStringLiteral("Значок программы Songshift"));

    Line1[1].setBorderColor(QColor(128, 128, 128));
    Line1[1].setBorderWidth(1);
    Line1[1].setPoints(90, 2445, 5880, 2445);
    yellowLabel(lblDescription, 240, 960, 1005, QStringLiteral("Описание: "),
                QStringLiteral("App Description: "));
    Line1[0].setBorderColor(QColor(255, 255, 255));
    Line1[0].setBorderWidth(2);
    Line1[0].setPoints(105, 2460, 5880, 2460);
    yellowLabel(lblVersion, 240, 1320, 780, QStringLiteral("Версия: "),
                QStringLiteral("Version: "));

    lblDisclaimer.setBounds(255, 2610, 3990, 825);
    lblDisclaimer.setForeColor(QColor(255, 255, 128));
    lblDisclaimer.setWordWrap(true);

    const QFont title = platform::cyrillicFont(QStringLiteral("MS Sans Serif"), 18, true);
    lblTitle[1].setBounds(1845, 195, 3795, 480);
    lblTitle[1].setForeColor(kLabelText);
    lblTitle[0].setBounds(1800, 240, 3795, 480);
    lblTitle[0].setForeColor(QColor(64, 64, 64));
    for (platform::Label& label : lblTitle) {
        label.setFont(title);
        label.setCentred(true);
        label.setCaption(QStringLiteral("Application Title"));
    }
}

void FrmAbout::stackControls() {
    const platform::Control* backToFront[] = {
        &lblTitle[0],    &lblTitle[1], &lblDisclaimer, &lblVersion, &Line1[0],
        &lblDescription, &Line1[1],    &picIcon2,      &picIcon1,   &LCopyRight,
        &LTechSupp,      &lMail,       &cmdOK};
    for (const platform::Control* control : backToFront)
        control->widget()->raise();
}

void FrmAbout::Form_Load() {
    PaintGradient(*this, 0, 255, 0, 200);
    setIcon(picIcon1.picture());
    setCaption(caption() + QString::fromLatin1(platform::kAppTitle));
    lblVersion.setCaption(lblVersion.caption() + QString::number(version::kMajor) +
                          QLatin1Char('.') + QString::number(version::kMinor) + QLatin1Char('.') +
                          QString::number(version::kRevision));
    lblTitle[0].setCaption(u8(version::kProductName));
    lblTitle[1].setCaption(u8(version::kProductName));
    lblDescription.setCaption(lblDescription.caption() + u8(version::kFileDescription));
    LCopyRight.setCaption(LCopyRight.caption() + u8(version::kLegalCopyright));
    lMail.setCaption(kSupportAddress);
    picIcon2.setPicture(QApplication::windowIcon());
    lblDisclaimer.setCaption(u8(version::kComments));
}

void FrmAbout::PaintGradient(platform::Window& target, qint16 red, qint16 green, qint16 blue,
                             qint16 scaleHeight) {
    // A step that fails (a scale of 0, a negative colour) is skipped and the next one runs.
    platform::DrawingSurface& surface = target.surface();
    surface.setDrawStyle(platform::kDrawStyleInsideSolid);
    surface.setDrawMode(platform::kDrawModeCopyPen);
    surface.setScaleMode(platform::kScalePixels);
    surface.setDrawWidth(2);
    surface.setScaleHeight(scaleHeight);
    // The screen's width in twips, taken as pixels, reaches beyond any window's right edge.
    const float beyondRightEdge = platform::screenWidthTwips();
    for (qint16 i = 0; i <= 255; ++i) {
        if (const auto colour = platform::rgb(red, green - i, blue))
            surface.line(0, i, beyondRightEdge, i - 1, *colour, platform::LineShape::FilledBox);
    }
}

void FrmAbout::Form_MouseMove() {
    if (lMail.foreColor() == kLinkHighlighted) {
        lMail.setForeColor(kLinkNormal);
        lMail.setBold(false);
    }
}

void FrmAbout::lMail_MouseMove() {
    if (lMail.foreColor() != kLinkHighlighted) {
        lMail.setBold(true);
        lMail.setForeColor(kLinkHighlighted);
    }
}

void FrmAbout::lMail_Click() {
    platform::shell().open(QStringLiteral("mailto:") + lMail.caption());
}

void FrmAbout::cmdOK_Click() {
    unload();
}
