#include "menu/form2.h"

#include "app/action.h"
#include "app/form1.h"
#include "menu/panelanimation.h"
#include "platform/toolkit/popupmenu.h"
#include "platform/toolkit/units.h"

#include <QAction>
#include <QCursor>
#include <QMenu>
#include <QScopedValueRollback>

using General::ActionMode;

namespace {

// Steps 2 to 5 of every item handler; the slide still sees the previous action.
void choose(const QAction& item, void (Form2::*slide)(), Form2& form, ActionMode action) {
    Form1& main = form1();
    main.Command3.setEnabled(true);
    main.Command3.setCaption(item.text());
    (form.*slide)();
    General::CurrentAction = action;
}

} // namespace

Form2::Form2()
    // The menu has no parent widget: the window that owns it is never shown, and made a window
    // of the window system by its menu it would stand, empty and unnamed, among the program's
    // windows that a screen reader lists.
    : platform::Window(QStringLiteral("Form2")), MyMenu(new QMenu),
      mnuFileSize(addItem(QStringLiteral("mnuFileSize"), QStringLiteral("Подсчитать размер..."),
                          &Form2::mnuFileSize_Click)),
      mnuCopy(addItem(QStringLiteral("mnuCopy"), QStringLiteral("Копирование файлов"),
                      &Form2::mnuCopy_Click)),
      mnuMove(addItem(QStringLiteral("mnuMove"), QStringLiteral("Перемещение файлов"),
                      &Form2::mnuMove_Click)),
      mnuDelete(addItem(QStringLiteral("mnuDelete"), QStringLiteral("Удаление файлов"),
                        &Form2::mnuDelete_Click)) {
    widget()->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    setClientSize(2775, 690);
    MyMenu->setObjectName(QStringLiteral("MyMenu"));
    MyMenu->setTitle(QString());
    platform::acceptLeftButtonOnly(*MyMenu);
}

Form2::~Form2() {
    delete MyMenu;
}

QAction* Form2::addItem(const QString& name, const QString& caption, void (Form2::*handler)()) {
    QAction* item = MyMenu->addAction(caption);
    item->setObjectName(name);
    QObject::connect(item, &QAction::triggered, widget(), [this, handler] {
        // The run's own call of mnuDelete_Click comes directly, not through here.
        if (m_choiceInProgress || form1().runInProgress())
            return;
        (this->*handler)();
    });
    return item;
}

void Form2::mnuFileSize_Click() {
    const QScopedValueRollback choosing(m_choiceInProgress, true);
    General::TotalBytes = 0;
    choose(*mnuFileSize, &Form2::GraphHide, *this, ActionMode::FileSize);
}

void Form2::mnuCopy_Click() {
    const QScopedValueRollback choosing(m_choiceInProgress, true);
    choose(*mnuCopy, &Form2::GraphShow, *this, ActionMode::Copy);
}

void Form2::mnuMove_Click() {
    const QScopedValueRollback choosing(m_choiceInProgress, true);
    choose(*mnuMove, &Form2::GraphShow, *this, ActionMode::Move);
}

void Form2::mnuDelete_Click() {
    const QScopedValueRollback choosing(m_choiceInProgress, true);
    choose(*mnuDelete, &Form2::GraphHide, *this, ActionMode::Delete);
}

void Form2::GraphHide() {
    Form1& main = form1();
    main.ResetPosX();
    switch (General::CurrentAction) {
    case ActionMode::Copy:
    case ActionMode::Move:
        PanelAnimation::stepWhile(main, PanelAnimation::kSlideUpStep,
                                  [&main] { return main.Frame4.top() > 120; });
        break;
    case ActionMode::Delete:
    case ActionMode::FileSize:
        // Both panels move, but the test is on the button bar; after a size run this closes the
        // band between the source panel and the bar, as after a delete run.
        PanelAnimation::stepWhile(main, PanelAnimation::kSlideUpStep,
                                  [&main] { return main.Frame2.top() > 960; });
        break;
    }
}

void Form2::GraphShow() {
    Form1& main = form1();
    if (General::CurrentAction == ActionMode::FileSize ||
        General::CurrentAction == ActionMode::Delete) {
        PanelAnimation::stepWhile(main, PanelAnimation::kSlideDownStep,
                                  [&main] { return main.Frame4.top() < 960; });
    }
    main.ResetPosX();
}

namespace ActionMenu {

void PopUp(Form1& form) {
    Form2& menuWindow = form2();
    // Command3 lies in Frame2, whose left edge is the window's, so its Left is a client x.
    const int x =
        form.widget()->mapToGlobal(QPoint(platform::twipsToPixels(form.Command3.left()), 0)).x();
    // At the pointer's height while it is over the window; opened from the keyboard with the
    // pointer elsewhere, perhaps on another screen, at the height of the arrow button.
    int y = QCursor::pos().y();
    if (!form.widget()->frameGeometry().contains(QCursor::pos()))
        y = form.Command7.widget()->mapToGlobal(QPoint(0, 0)).y();
    platform::popupMenu().popup(*menuWindow.MyMenu, QPoint(x, y));
}

} // namespace ActionMenu
