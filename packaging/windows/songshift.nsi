; The Windows installer: Songshift into Program Files\Songshift for all users, or where the install
; the system knows is, replacing it; with a Start-menu shortcut, an entry in "Apps & features" and
; "Open with" for .m3u and .m3u8 playlists (never the default program). Its uninstaller removes
; the files of its own copy, the folders the installer made for it, and the shortcut and keys only
; while they are its copy's.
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
!include "FileFunc.nsh"
!include "LogicLib.nsh"
!include "${FILES}"

!define PRODUCT "Songshift"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Songshift"
!define PROGID "Songshift.Playlist"
!define APP_KEY "Software\Classes\Applications\songshift.exe"
; How many folders above the install folder the installer made, which the uninstaller removes
; again while they are empty.
!define MADE_PARENTS "CreatedParentFolders"

Name "${PRODUCT}"
Caption "Установка ${PRODUCT} ${VERSION}"
UninstallCaption "Удаление ${PRODUCT} ${VERSION}"
BrandingText "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
; An install the system knows is where the next one goes, the folder page's choice too.
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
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

Var Registered
Var MadeParents

; $R0 is 1 when both name one existing folder, in whatever spelling; else 0.
!macro SameFolder FIRST SECOND
    StrCpy $R0 0
    GetFullPathName $R1 "${FIRST}"
    GetFullPathName $R2 "${SECOND}"
    ${If} $R1 != ""
    ${AndIf} $R1 == $R2
        StrCpy $R0 1
    ${Else}
        GetFullPathName /SHORT $R1 "${FIRST}"
        GetFullPathName /SHORT $R2 "${SECOND}"
        ${If} $R1 != ""
        ${AndIf} $R1 == $R2
            StrCpy $R0 1
        ${EndIf}
    ${EndIf}
!macroend

; Removes the COUNT folders above FOLDER, the nearest first, while each is empty.
!macro RemoveMadeParents FOLDER COUNT
    StrCpy $R1 "${FOLDER}"
    ${For} $R2 1 ${COUNT}
        ${GetParent} "$R1" $R1
        ClearErrors
        RMDir "$R1"
        ${If} ${Errors}
            ${Break}
        ${EndIf}
    ${Next}
!macroend

; Explorer reads the file types again: SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST).
!macro AssociationsChanged
    System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
!macroend

Section
    SetShellVarContext all
    ; One copy at a time: the install the system knows goes first, by its own uninstaller run in
    ; place, so that none of its files outlives it. In its own folder this one takes its place;
    ; elsewhere what is left of it (the uninstaller, its folder and those made for it, while
    ; empty) goes too.
    ReadRegStr $Registered HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ReadRegDWORD $R4 HKLM "${UNINSTALL_KEY}" "${MADE_PARENTS}"
    IntOp $R4 $R4 + 0
    !insertmacro SameFolder "$Registered" "$INSTDIR"
    StrCpy $R3 $R0
    ${If} $Registered != ""
    ${AndIf} ${FileExists} "$Registered\uninstall.exe"
        ExecWait '"$Registered\uninstall.exe" /S _?=$Registered'
        ${If} $R3 != 1
            Delete "$Registered\uninstall.exe"
            RMDir "$Registered"
            !insertmacro RemoveMadeParents "$Registered" $R4
        ${EndIf}
    ${EndIf}
    ${If} $R3 == 1
        StrCpy $MadeParents $R4
    ${Else}
        ; The folders above the install folder that are not there yet and that SetOutPath makes.
        StrCpy $MadeParents 0
        ${IfNot} ${FileExists} "$INSTDIR\*.*"
            ${GetParent} "$INSTDIR" $R1
            ${DoWhile} $R1 != ""
                ${If} ${FileExists} "$R1\*.*"
                    ${ExitDo}
                ${EndIf}
                IntOp $MadeParents $MadeParents + 1
                ${GetParent} "$R1" $R1
            ${Loop}
        ${EndIf}
    ${EndIf}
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
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "${MADE_PARENTS}" $MadeParents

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
    ; The shortcut and the keys are this copy's only while the system knows it as the install;
    ; another copy installed since has them.
    ReadRegStr $Registered HKLM "${UNINSTALL_KEY}" "InstallLocation"
    !insertmacro SameFolder "$Registered" "$INSTDIR"
    StrCpy $R3 $R0
    ReadRegDWORD $MadeParents HKLM "${UNINSTALL_KEY}" "${MADE_PARENTS}"
    IntOp $MadeParents $MadeParents + 0

    !insertmacro UninstallFiles
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    ${If} $R3 == 1
        !insertmacro RemoveMadeParents "$INSTDIR" $MadeParents
        Delete "$SMPROGRAMS\${PRODUCT}.lnk"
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
    ${EndIf}

    ; Unless run in place, this is a copy of the uninstaller in a folder of its own in the
    ; temporary folder (~nsuA.tmp), which the system removes at its next start, after the copy.
    ${GetFileName} "$EXEDIR" $R1
    StrCpy $R1 $R1 4
    ${If} $R1 == "~nsu"
        RMDir /REBOOTOK "$EXEDIR"
    ${EndIf}
SectionEnd
