// The application manifest of songshift.exe, read by the system itself: an activation context
// made from the executable's resource, as Windows makes one when the program starts. A manifest
// that the system cannot read, or whose dependency it cannot find, keeps the program from starting.
#include <QTest>

#include <windows.h>

#include <string>

namespace {

const std::wstring kExe = QStringLiteral(SONGSHIFT_EXE).toStdWString();

// Closes the activation context when the test ends.
struct ActCtx {
    HANDLE handle = INVALID_HANDLE_VALUE;
    ~ActCtx() {
        if (handle != INVALID_HANDLE_VALUE)
            ReleaseActCtx(handle);
    }
};

QString setting(HANDLE context, const wchar_t* nameSpace, const wchar_t* name) {
    wchar_t value[64] = {};
    SIZE_T written = 0;
    if (!QueryActCtxSettingsW(0, context, nameSpace, name, value, std::size(value), &written))
        return QStringLiteral("<none: error %1>").arg(GetLastError());
    return QString::fromWCharArray(value);
}

} // namespace

class TestManifest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void settings_data();
    void settings();
    void commonControls6();
    void windows10And11();

private:
    ActCtx m_context;
};

void TestManifest::initTestCase() {
    ACTCTXW request{};
    request.cbSize = sizeof(request);
    request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    request.lpSource = kExe.c_str();
    request.lpResourceName = MAKEINTRESOURCEW(1); // CREATEPROCESS_MANIFEST_RESOURCE_ID
    m_context.handle = CreateActCtxW(&request);
    QVERIFY2(m_context.handle != INVALID_HANDLE_VALUE,
             qPrintable(QStringLiteral("no activation context from the manifest: error %1")
                            .arg(GetLastError())));
}

void TestManifest::settings_data() {
    QTest::addColumn<QString>("nameSpace");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    const QString ns2005 = QStringLiteral("http://schemas.microsoft.com/SMI/2005/WindowsSettings");
    const QString ns2016 = QStringLiteral("http://schemas.microsoft.com/SMI/2016/WindowsSettings");
    // The older form for Windows before 10 1607, which reads only it.
    QTest::newRow("dpiAware") << ns2005 << "dpiAware"
                              << "true/pm";
    QTest::newRow("dpiAwareness") << ns2016 << "dpiAwareness"
                                  << "PerMonitorV2";
    QTest::newRow("longPathAware") << ns2016 << "longPathAware"
                                   << "true";
}

void TestManifest::settings() {
    QFETCH(QString, nameSpace);
    QFETCH(QString, name);
    QFETCH(QString, value);
    QCOMPARE(
        setting(m_context.handle, nameSpace.toStdWString().c_str(), name.toStdWString().c_str()),
        value);
}

// The dependency on the common controls of version 6, bound to the system's assembly of that
// version.
void TestManifest::commonControls6() {
    SIZE_T size = 0;
    QueryActCtxW(0, m_context.handle, nullptr, ActivationContextDetailedInformation, nullptr, 0,
                 &size);
    QByteArray details(int(size), '\0');
    QVERIFY(size >= sizeof(ACTIVATION_CONTEXT_DETAILED_INFORMATION));
    QVERIFY(QueryActCtxW(0, m_context.handle, nullptr, ActivationContextDetailedInformation,
                         details.data(), size, nullptr));
    const DWORD count =
        reinterpret_cast<const ACTIVATION_CONTEXT_DETAILED_INFORMATION*>(details.constData())
            ->ulAssemblyCount;
    QStringList assemblies;
    for (DWORD index = 1; index <= count; ++index) {
        QueryActCtxW(0, m_context.handle, &index, AssemblyDetailedInformationInActivationContext,
                     nullptr, 0, &size);
        QByteArray buffer(int(size), '\0');
        QVERIFY(QueryActCtxW(0, m_context.handle, &index,
                             AssemblyDetailedInformationInActivationContext, buffer.data(), size,
                             nullptr));
        const auto* assembly =
            reinterpret_cast<const ACTIVATION_CONTEXT_ASSEMBLY_DETAILED_INFORMATION*>(
                buffer.constData());
        assemblies << QString::fromWCharArray(
            assembly->lpAssemblyEncodedAssemblyIdentity,
            int(assembly->ulEncodedAssemblyIdentityLength / sizeof(wchar_t)));
    }
    QCOMPARE(assemblies.size(), 2);
    QVERIFY2(assemblies[0].startsWith(QStringLiteral("Songshift.Songshift,")) &&
                 assemblies[0].contains(QStringLiteral("version=\"1.34.0.0\"")),
             qPrintable(assemblies[0]));
    QVERIFY2(assemblies[1].startsWith(QStringLiteral("Microsoft.Windows.Common-Controls,")) &&
                 assemblies[1].contains(QStringLiteral("publicKeyToken=\"6595b64144ccf1df\"")) &&
                 assemblies[1].contains(QStringLiteral("version=\"6.")),
             qPrintable(assemblies[1]));
}

// Windows 10 and 11 share one identifier. The layout of the compatibility elements differs
// between headers, so the identifier is looked for in the bytes.
void TestManifest::windows10And11() {
    SIZE_T size = 0;
    QueryActCtxW(0, m_context.handle, nullptr, CompatibilityInformationInActivationContext, nullptr,
                 0, &size);
    QVERIFY(size >= sizeof(DWORD));
    QByteArray buffer(int(size), '\0');
    QVERIFY(QueryActCtxW(0, m_context.handle, nullptr, CompatibilityInformationInActivationContext,
                         buffer.data(), size, nullptr));
    const auto* info =
        reinterpret_cast<const ACTIVATION_CONTEXT_COMPATIBILITY_INFORMATION*>(buffer.constData());
    QCOMPARE(info->ElementCount, DWORD(1));
    const GUID windows10 = {
        0x8e0f7a12, 0xbfb3, 0x4fe8, {0xb9, 0xa5, 0x48, 0xfd, 0x50, 0xa1, 0x5a, 0x9a}};
    QVERIFY(buffer.contains(QByteArray(reinterpret_cast<const char*>(&windows10), sizeof(GUID))));
}

QTEST_GUILESS_MAIN(TestManifest)
#include "test_manifest.moc"
