#include "platform/toolkit/translations.h"

#include <QCoreApplication>
#include <QTranslator>

#include <memory>

namespace platform {

namespace {

// What Qt's Russian file leaves in Latin letters: the OK button, which the system's Russian
// dialogs write in Cyrillic.
class LatinLeftovers final : public QTranslator {
public:
    using QTranslator::QTranslator;

    bool isEmpty() const override { return false; }

    QString translate(const char* context, const char* sourceText, const char* disambiguation,
                      int n) const override {
        Q_UNUSED(disambiguation);
        Q_UNUSED(n);
        if (qstrcmp(context, "QPlatformTheme") == 0 && qstrcmp(sourceText, "OK") == 0)
            return QStringLiteral("ОК");
        return QString();
    }
};

} // namespace

bool installToolkitTranslation(QCoreApplication& application) {
    auto translation = std::make_unique<QTranslator>();
    if (!translation->load(QStringLiteral(":/translations/qtbase_ru.qm")) ||
        !QCoreApplication::installTranslator(translation.get()))
        return false;
    translation.release()->setParent(&application);
    // The last installed is asked first.
    auto leftovers = std::make_unique<LatinLeftovers>();
    if (!QCoreApplication::installTranslator(leftovers.get()))
        return false;
    leftovers.release()->setParent(&application);
    return true;
}

} // namespace platform
