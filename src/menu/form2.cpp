#include "menu/form2.h"

#include "app/form1.h"
#include "platform/eventpump.h"
#include "platform/popupmenu.h"
#include "platform/units.h"
#include "run/general.h"

#include <QAction>
#include <QCursor>
#include <QMenu>
#include <memory>

using General::ActionMode;

namespace {

std::unique_ptr<Form2>& instance() {
    static std::unique_ptr<Form2> form;
    return form;
}

class ChoiceScope {
public:
    explicit ChoiceScope(bool& flag) : m_flag(flag), m_previous(flag) { m_flag = true; }
    ~ChoiceScope() { m_flag = m_previous; }
    ChoiceScope(const ChoiceScope&) = delete;
    ChoiceScope& operator=(const ChoiceScope&) = delete;

private:
    bool& m_flag;
    bool m_previous;
};

// Steps 2 to 5 of every item handler; the slide still sees the previous action.
void choose(const QAction& item, void (Form2::*slide)(), Form2& form, ActionMode action) {
    Form1& main = form1();
    main.Command3.setEnabled(true);
    main.Command3.setCaption(item.text());
    (form.*slide)();
    General::CurrentAction = action;
}

} // namespace

Form2& form2() {
    auto& form = instance();
    if (!form)
        form = std::make_unique<Form2>();
    return *form;
}

bool form2Exists() {
    return instance() != nullptr;
}

void destroyForm2() {
    instance().reset();
}

Form2::Form2()
    : platform::Window(QStringLiteral("Form2")), MyMenu(new QMenu(widget())),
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

Form2::~Form2() = default;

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
    ChoiceScope scope(m_choiceInProgress);
    General::TotalBytes = 0;
    choose(*mnuFileSize, &Form2::GraphHide, *this, ActionMode::FileSize);
}

void Form2::mnuCopy_Click() {
    ChoiceScope scope(m_choiceInProgress);
    choose(*mnuCopy, &Form2::GraphShow, *this, ActionMode::Copy);
}

void Form2::mnuMove_Click() {
    ChoiceScope scope(m_choiceInProgress);
    choose(*mnuMove, &Form2::GraphShow, *this, ActionMode::Move);
}

void Form2::mnuDelete_Click() {
    ChoiceScope scope(m_choiceInProgress);
    choose(*mnuDelete, &Form2::GraphHide, *this, ActionMode::Delete);
}

void Form2::slideStep(float delta) {
    Form1& main = form1();
    main.Frame4.setTop(main.Frame4.top() + delta);
    main.Frame2.setTop(main.Frame2.top() + delta);
    main.setHeight(main.height() + delta);
    main.updateWindow();
    platform::doEvents();
}

void Form2::GraphHide() {
    Form1& main = form1();
    main.ResetPosX();
    switch (General::CurrentAction) {
    case ActionMode::Copy:
    case ActionMode::Move:
        while (main.Frame4.top() > 120)
            slideStep(-10);
        break;
    case ActionMode::Delete:
    case ActionMode::FileSize:
        // Both panels move, but the test is on the button bar; after a size run this closes the
        // band between the source panel and the bar, as after a delete run.
        while (main.Frame2.top() > 960)
            slideStep(-10);
        break;
    }
}

void Form2::GraphShow() {
    Form1& main = form1();
    if (General::CurrentAction == ActionMode::FileSize ||
        General::CurrentAction == ActionMode::Delete) {
        while (main.Frame4.top() < 960)
            slideStep(10);
    }
    main.ResetPosX();
}

void Form1::ResetPosX() {
    while (height() > 2805) {
        setHeight(height() - 20);
        Text5.setHeight(Text5.height() - 15);
        Frame2.setTop(Frame2.top() - 20);
        setTop(top() + 10);
        platform::doEvents();
    }
}

void Form1::Command7_Click() {
    Form2& menuWindow = form2();
    // Command3 lies in Frame2, whose left edge is the window's, so its Left is a client x.
    const int x = widget()->mapToGlobal(QPoint(platform::twipsToPixels(Command3.left()), 0)).x();
    platform::popupMenu().popup(*menuWindow.MyMenu, QPoint(x, QCursor::pos().y()));
}
