; The Windows installer: Songshift into Program Files\Songshift for all users, with a Start-menu
; shortcut, an entry in "Apps & features" and "Open with" for .m3u and .m3u8 playlists (never the
; default program); its uninstaller removes every file, shortcut and key it made.
; Built by cmake/windows-installer.cmake with these defines:
;   VERSION   the program's version, 1.34.0
;   STAGE     the folder the zip holds, with the program and everything it needs
;   FILES     the generated lists of that folder: macros InstallFiles and UninstallFiles
;   SIZE_KB   the installed size, for "Apps & features"
;   ICON      the program's icon
;   OUTFILE   the installer to write
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
ManifestDPIAware true

!include "MUI2.nsh"
!include "${FILES}"

!define PRODUCT "Songshift"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Songshift"
!define PROGID "Songshift.Playlist"
!define APP_KEY "Software\Classes\Applications\songshift.exe"

Name "${PRODUCT}"
Caption "Установка ${PRODUCT} ${VERSION}"
UninstallCaption "Удаление ${PRODUCT} ${VERSION}"
BrandingText "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
RequestExecutionLevel admin
ShowInstDetails nevershow
ShowUninstDetails nevershow

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=1049 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1049 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1049 "CompanyName" "${PRODUCT}"
VIAddVersionKey /LANG=1049 "FileDescription" "Установка ${PRODUCT} ${VERSION}"
VIAddVersionKey /LANG=1049 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1049 "LegalCopyright" "© 2026 Songshift"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!insertmacro MUI_PAGE_WELCOME
; The licence asks for nothing of the user: the page goes on with "Далее".
!define MUI_LICENSEPAGE_BUTTON "$(^NextBtn)"
!define MUI_LICENSEPAGE_TEXT_BOTTOM "Songshift распространяется на условиях лицензии MIT."
!insertmacro MUI_PAGE_LICENSE "${STAGE}/LICENSE.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Russian"

; Explorer reads the file types again: SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST).
!macro AssociationsChanged
    System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
!macroend

Section
    SetShellVarContext all
    !insertmacro InstallFiles
    WriteUninstaller "$INSTDIR\uninstall.exe"
    CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\songshift.exe"

    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PRODUCT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\songshift.exe,0"
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1

    ; "Open with": the program among the choices for both playlist types, never their default.
    WriteRegStr HKLM "Software\Classes\${PROGID}" "" "Плейлист M3U"
    WriteRegStr HKLM "Software\Classes\${PROGID}\DefaultIcon" "" "$INSTDIR\songshift.exe,0"
    WriteRegStr HKLM "Software\Classes\${PROGID}\shell\open\command" "" '"$INSTDIR\songshift.exe" "%1"'
    WriteRegStr HKLM "${APP_KEY}" "FriendlyAppName" "${PRODUCT}"
    WriteRegStr HKLM "${APP_KEY}\DefaultIcon" "" "$INSTDIR\songshift.exe,0"
    WriteRegStr HKLM "${APP_KEY}\shell\open\command" "" '"$INSTDIR\songshift.exe" "%1"'
    WriteRegStr HKLM "${APP_KEY}\SupportedTypes" ".m3u" ""
    WriteRegStr HKLM "${APP_KEY}\SupportedTypes" ".m3u8" ""
    WriteRegNone HKLM "Software\Classes\.m3u\OpenWithProgids" "${PROGID}"
    WriteRegNone HKLM "Software\Classes\.m3u8\OpenWithProgids" "${PROGID}"
    !insertmacro AssociationsChanged
SectionEnd

Section "Uninstall"
    SetShellVarContext all
    Delete "$SMPROGRAMS\${PRODUCT}.lnk"
    !insertmacro UninstallFiles
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"

    DeleteRegKey HKLM "${UNINSTALL_KEY}"
    DeleteRegKey HKLM "Software\Classes\${PROGID}"
    DeleteRegKey HKLM "${APP_KEY}"
    ; Of the playlist types only what was added; a key left empty goes too, one that another
    ; program uses stays.
    DeleteRegValue HKLM "Software\Classes\.m3u\OpenWithProgids" "${PROGID}"
    DeleteRegKey /ifempty HKLM "Software\Classes\.m3u\OpenWithProgids"
    DeleteRegKey /ifempty HKLM "Software\Classes\.m3u"
    DeleteRegValue HKLM "Software\Classes\.m3u8\OpenWithProgids" "${PROGID}"
    DeleteRegKey /ifempty HKLM "Software\Classes\.m3u8\OpenWithProgids"
    DeleteRegKey /ifempty HKLM "Software\Classes\.m3u8"
    !insertmacro AssociationsChanged
SectionEnd
