/*
 * Keeps a table of what assistive tools are told of chosen widgets, and answers Qt's accessibility
 * queries from it. The public functions write a widget's entry, and the first such call installs
 * the factory through which Qt gets an ExposedWidget for a widget in the table. That interface
 * looks its entry up at each query, so later progress and press actions show without a new one.
 * The role alone is handed over when the interface is made, so exposeAs() has to come before that.
 */
#include "platform/toolkit/accessibility.h"

#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QHash>
#include <QLabel>
#include <QWidget>

namespace platform {

namespace {

struct Exposed {
    QAccessible::Role role = QAccessible::NoRole;
    int value = 0;
    int maximum = 0;
    QString text;
    std::function<void()> press;
};

QHash<const QObject*, Exposed>& exposed() {
    static QHash<const QObject*, Exposed> controls;
    return controls;
}

class ExposedWidget final : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    ExposedWidget(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        // Other roles offer no value interface, or they would be read out as 0 of 0.
        if (type == QAccessible::ValueInterface && role() == QAccessible::ProgressBar)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text t) const override {
        const Exposed& e = entry();
        // A name set on the widget itself wins over those derived here.
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty()) {
            if (e.role == QAccessible::ProgressBar)
                return e.text;
            if (widget()->isWindow())
                return widget()->windowTitle();
            // A link says what it shows.
            if (const auto* label = qobject_cast<const QLabel*>(widget()))
                return label->text();
        }
        if (t == QAccessible::Value && e.role == QAccessible::ProgressBar)
            return e.text;
        return QAccessibleWidget::text(t);
    }

    QVariant currentValue() const override { return entry().value; }
    // Progress is only read; a value set from outside is dropped.
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return entry().maximum; }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }

    QStringList actionNames() const override {
        if (entry().press)
            return {pressAction(), setFocusAction()};
        return QAccessibleWidget::actionNames();
    }
    void doAction(const QString& name) override {
        if (name == pressAction() && entry().press) {
            entry().press();
            return;
        }
        QAccessibleWidget::doAction(name);
    }

private:
    // Falls back to an empty entry once the widget's own has been removed, so queries need no
    // check.
    const Exposed& entry() const {
        static const Exposed none;
        const auto found = exposed().constFind(object());
        return found == exposed().cend() ? none : *found;
    }
};

QAccessibleInterface* factory(const QString&, QObject* object) {
    const auto found = exposed().constFind(object);
    // A null result leaves the object to Qt's other factories.
    if (found == exposed().cend() || !object->isWidgetType())
        return nullptr;
    return new ExposedWidget(static_cast<QWidget*>(object), found->role);
}

Exposed& entryOf(QWidget* widget) {
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed);
    auto& table = exposed();
    // Connected once per widget, before its entry exists. Removal on destruction keeps a later
    // object at the same address from inheriting the entry.
    if (!table.contains(widget))
        QObject::connect(widget, &QObject::destroyed,
                         [widget] { exposed().remove(static_cast<QObject*>(widget)); });
    return table[widget];
}

} // namespace

void exposeAs(QWidget* widget, QAccessible::Role role) {
    entryOf(widget).role = role;
}

void reportProgress(QWidget* widget, int value, int maximum, const QString& text) {
    Exposed& e = entryOf(widget);
    if (e.value == value && e.maximum == maximum && e.text == text)
        return;
    // Compared before the old text is overwritten. Going from 30 to 31 of 100 with the text still
    // "30%" announces a value change but no name change.
    const bool textChanged = e.text != text;
    e.value = value;
    e.maximum = maximum;
    e.text = text;
    // The entry is already up to date here, so a screen reader started later reads the current
    // progress.
    if (!QAccessible::isActive())
        return;
    QAccessibleValueChangeEvent valueChange(widget, value);
    QAccessible::updateAccessibility(&valueChange);
    if (textChanged) {
        QAccessibleEvent nameChange(widget, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&nameChange);
    }
}

void setPressAction(QWidget* widget, std::function<void()> press) {
    // An empty function takes the press action away again.
    entryOf(widget).press = std::move(press);
}

} // namespace platform
