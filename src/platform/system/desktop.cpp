#include "platform/system/desktop.h"
#include "platform/system/desktop_system.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QStyleHints>
#include <QTime>
#include <QWindow>

namespace platform {

namespace {

class QtMessageBox final : public MessageBox {
public:
    int show(const QString& prompt, int style, const QString& title) override {
        const bool yesNo = (style & 0x0F) == 4;
        QMessageBox box(QMessageBox::Warning, title.isEmpty() ? QString(kAppTitle) : title, prompt,
                        yesNo ? (QMessageBox::Yes | QMessageBox::No) : QMessageBox::Ok,
                        QApplication::activeWindow());
        if (yesNo) {
            box.setDefaultButton(QMessageBox::Yes);
            box.button(QMessageBox::Yes)->setText(QStringLiteral("Да"));
            box.button(QMessageBox::No)->setText(QStringLiteral("Нет"));
        }
        const int answer = box.exec();
        if (!yesNo)
            return kIdOk;
        // Closing the box any other way is a No: nothing is deleted without a Yes.
        return answer == QMessageBox::Yes ? kIdYes : kIdNo;
    }
};

class SystemClock final : public Clock {
public:
    QString timeOfDay() override {
        return QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
    }
};

class ProcessProgram final : public Program {
public:
    void end() override {
        hideWindows();
        endProcessNow();
    }
};

} // namespace

void hideWindows() {
    for (QWindow* window : QGuiApplication::topLevelWindows())
        if (window->isVisible())
            window->hide();
}

int doubleClickIntervalMs() {
    return QGuiApplication::styleHints()->mouseDoubleClickInterval();
}

template <> MessageBox& Seam<MessageBox>::real() {
    static QtMessageBox instance;
    return instance;
}

template <> Clock& Seam<Clock>::real() {
    static SystemClock instance;
    return instance;
}

template <> Program& Seam<Program>::real() {
    static ProcessProgram instance;
    return instance;
}

} // namespace platform
