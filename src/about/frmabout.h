#pragma once

#include "platform/toolkit/controls.h"
#include "platform/toolkit/graphiccontrols.h"
#include "platform/toolkit/onewindow.h"

#include <QtGlobal>
#include <array>

// The About window: name, version, description, copyright and comment over a green gradient, and
// the support address as a mail link.
class FrmAbout : public platform::Window {
public:
    FrmAbout();
    ~FrmAbout() override;

    // Back to front, as the window stacks them.
    std::array<platform::Label, 2> lblTitle; // element 0 is the shadow of element 1
    platform::Label lblDisclaimer;
    platform::Label lblVersion;
    std::array<platform::Line, 2> Line1; // the etched separator: white below, grey above
    platform::Label lblDescription;
    platform::Image picIcon2;
    platform::Image picIcon1;
    platform::Label LCopyRight;
    platform::Label LTechSupp;
    platform::Label lMail;
    platform::CommandButton cmdOK;

    QString tag() const { return QStringLiteral("About"); }

    void Form_Load();
    void Form_MouseMove(); // over the bare window surface
    void cmdOK_Click();
    void lMail_Click();
    void lMail_MouseMove();
    // Bands of falling green from the top of the target's client area, `scaleHeight` to its height.
    void PaintGradient(platform::Window& target, qint16 red, qint16 green, qint16 blue,
                       qint16 scaleHeight);

    bool unloaded() const { return m_unloaded; }

private:
    void createLayout();
    void stackControls();
    bool m_unloaded = false;
};

// The one About window: created and loaded on first use, and loaded afresh after it was closed,
// so that its captions start again as the window is made with them.
inline FrmAbout& frmAbout() {
    return platform::OneWindow<FrmAbout>::get();
}
// True while a loaded About window exists (shown or hidden), false once it was closed.
inline bool frmAboutExists() {
    return platform::OneWindow<FrmAbout>::exists();
}
inline void destroyFrmAbout() {
    platform::OneWindow<FrmAbout>::destroy();
}
