#pragma once

#include "app/form1.h"
#include "menu/form2.h"
#include "platform/toolkit/eventpump.h"
#include "testdoubles.h"

#include <QDir>
#include <QStringList>
#include <QTemporaryDir>

namespace testing {

// The animated quantities of the main window.
struct Layout {
    float height = 0, frame4 = 0, frame2 = 0, text5 = 0, top = 0;

    static Layout of(const Form1& form) {
        return {form.height(), form.Frame4.top(), form.Frame2.top(), form.Text5.height(),
                form.top()};
    }
    bool operator==(const Layout&) const = default;
    // With the window's top relative to the top at rest.
    QString describe(float restTop) const {
        const float offset = top - restTop;
        return QStringLiteral("height %1, Frame4 %2, Frame2 %3, Text5 %4, top T%5")
            .arg(double(height))
            .arg(double(frame4))
            .arg(double(frame2))
            .arg(double(text5))
            .arg(offset == 0 ? QString()
                             : (offset > 0 ? QStringLiteral("+") : QString()) +
                                   QString::number(double(offset)));
    }
};

// Watches every pump of the event loop: sorts the layout changes into phases ("slide up 84"),
// each with the layout it ended in, and checks both invariants after every step.
class StepRecorder {
public:
    explicit StepRecorder(float restTop) : m_restTop(restTop) {}
    ~StepRecorder() { platform::setPumpObserver({}); }

    void start() {
        m_last = Layout::of(form1());
        m_phases.clear();
        platform::setPumpObserver([this] { observe(); });
    }
    // "slide down 84: height ..., ...; ResetPosX 232: height ..." or empty when nothing moved.
    QString phases() const {
        QStringList parts;
        for (const Phase& p : m_phases)
            parts << QStringLiteral("%1 %2: %3")
                         .arg(p.name)
                         .arg(p.steps)
                         .arg(p.end.describe(m_restTop));
        return parts.join(QStringLiteral("; "));
    }
    int steps() const { return m_steps; }
    const QStringList& violations() const { return m_violations; }
    // Called after each step, before the pump handles events; tests act here.
    std::function<void(const QString& phase, int step)> onStep;

private:
    struct Phase {
        QString name;
        int steps = 0;
        Layout end;
    };

    QString classify(const Layout& from, const Layout& to) const {
        const float dh = to.height - from.height;
        const bool slide = to.frame4 - from.frame4 == dh && to.frame2 - from.frame2 == dh &&
                           to.text5 == from.text5 && to.top == from.top;
        const bool shrink = to.frame4 == from.frame4 && to.frame2 - from.frame2 == dh &&
                            to.text5 - from.text5 == dh * 0.75f && to.top - from.top == -dh / 2;
        if (dh == -10 && slide)
            return QStringLiteral("slide up");
        if (dh == 10 && slide)
            return QStringLiteral("slide down");
        if (dh == -20 && shrink)
            return QStringLiteral("ResetPosX");
        if (dh == 20 && shrink)
            return QStringLiteral("growth");
        return QStringLiteral("odd step");
    }

    void observe() {
        const Layout now = Layout::of(form1());
        if (now == m_last)
            return;
        ++m_steps;
        if (now.height - now.frame2 != 1055 || now.text5 + 1.5f * (now.top - m_restTop) != 285)
            m_violations << now.describe(m_restTop);
        const QString name = classify(m_last, now);
        if (m_phases.isEmpty() || m_phases.last().name != name)
            m_phases.append({name, 0, now});
        ++m_phases.last().steps;
        m_phases.last().end = now;
        m_last = now;
        if (onStep)
            onStep(name, m_phases.last().steps);
    }

    float m_restTop;
    Layout m_last;
    QList<Phase> m_phases;
    int m_steps = 0;
    QStringList m_violations;
};

// A freshly loaded main window with doubles, a one-song playlist and a destination folder, named
// as the system writes paths.
struct MenuFixture {
    MenuFixture() : restTop(form1().top()), recorder(restTop) {
        QDir(root.path()).mkdir(QStringLiteral("dest"));
        writeSong();
        writeFile(playlist(), song().toUtf8() + "\r\n");
        form1().Text1.setText(playlist());
        form1().Text2.setText(QDir::toNativeSeparators(root.filePath(QStringLiteral("dest"))));
    }
    QString song() const {
        return QDir::toNativeSeparators(root.filePath(QStringLiteral("song.mp3")));
    }
    QString playlist() const {
        return QDir::toNativeSeparators(root.filePath(QStringLiteral("list.m3u")));
    }
    void writeSong() { writeFile(song(), "song"); }

    // Through the arrow button and the menu, as a user chooses.
    void choose(const QString& item) {
        doubles.popupMenu.chooseNext(item);
        form1().Command7.click();
    }
    void run() {
        writeSong(); // a delete run removes it
        form1().Command3.click();
    }
    // Space-separated menu item names and "run".
    void perform(const QString& steps) {
        for (const QString& step : steps.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            step == QLatin1String("run") ? run() : choose(step);
    }
    QString layout() const { return Layout::of(form1()).describe(restTop); }

    DesktopDoubles doubles;
    QTemporaryDir root;
    float restTop;
    StepRecorder recorder;
};

} // namespace testing
