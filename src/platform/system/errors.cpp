#include "platform/system/errors.h"

namespace platform {

namespace {

struct ErrorText {
    qint32 number;
    const char* text;
};

constexpr ErrorText kErrorTable[] = {
    {kErrBadFileName, "Неверное имя или номер файла"},
    {kErrFileNotFound, "Файл не найден"},
    {kErrDeviceIO, "Ошибка ввода-вывода устройства"},
    {kErrDiskFull, "Диск заполнен"},
    {kErrInputPastEnd, "Ввод за концом файла"},
    {kErrTooManyFiles, "Слишком много файлов"},
    {kErrDeviceUnavailable, "Устройство недоступно"},
    {kErrPermissionDenied, "Отказано в разрешении"},
    {kErrDiskNotReady, "Диск не готов"},
    {kErrPathFileAccess, "Ошибка доступа к пути/файлу"},
    {kErrPathNotFound, "Путь не найден"},
};

constexpr char kGenericText[] = "Ошибка, определяемая приложением или объектом";

} // namespace

LastError& lastError() {
    thread_local LastError error;
    return error;
}

void clearError() {
    lastError() = LastError{};
}

void raiseError(qint32 number) {
    raiseError(number, errorDescription(number));
}

void raiseError(qint32 number, const QString& description) {
    LastError& error = lastError();
    error.number = number;
    error.description = description;
}

QString errorDescription(qint32 number) {
    for (const ErrorText& entry : kErrorTable) {
        if (entry.number == number)
            return QString::fromUtf8(entry.text);
    }
    return QString::fromUtf8(kGenericText);
}

} // namespace platform
