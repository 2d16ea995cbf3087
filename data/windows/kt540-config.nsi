; The Windows installer of the KT540 configuration tool: a 64-bit, per-machine install into
; Program Files\KT540, with Start menu entries for the window in Chinese and in English, the manuals and an
; uninstaller that Windows lists under its programs.
;
;   makensis -DVERSION=1.0 -DDEPLOY=/path/to/deploy -DICON=/path/to/kt540-config.ico
;            [-DOUTDIR=/path/to/folder] kt540-config.nsi
;
; makensis works in this script's folder: give DEPLOY, ICON and OUTDIR as absolute paths.
; DEPLOY is a folder made by scripts/windows-deploy.sh; VERSION is the project's (the project() line of the
; top CMakeLists.txt); ICON the programs' icon (kt540-config.ico of the Windows build, drawn by
; make-icon.py). The installer is OUTDIR/kt540-config-VERSION-setup.exe (OUTDIR: the current folder).
;
; The installer asks for its language (Simplified Chinese, English, Traditional Chinese) and names the
; Start menu folder and its entries in it; every language's window has its entry there.
; `setup.exe /S` installs without a question, the Start menu in Chinese as it always was;
; `setup.exe /LANG=en` (zh, en or zh_TW, the codes of the program's --lang) chooses the language without
; asking, with /S too. `uninstall.exe /S` removes it the same way, whatever its language; it removes the
; Start menu folder the installer recorded.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestDPIAware true

!ifndef VERSION
  !error "VERSION is not defined: makensis -DVERSION=1.0 -DDEPLOY=... kt540-config.nsi"
!endif
!ifndef DEPLOY
  !error "DEPLOY is not defined: the folder made by scripts/windows-deploy.sh"
!endif
!ifndef OUTDIR
  !define OUTDIR "."
!endif
!ifndef ICON
  !error "ICON is not defined: the programs' icon, kt540-config.ico of the Windows build"
!endif
!if /FileExists "${DEPLOY}/kt540-config.exe"
!else
  !error "${DEPLOY} holds no kt540-config.exe: is it a folder made by scripts/windows-deploy.sh?"
!endif

!define PRODUCT_ZH "KT540 配置工具"
!define PRODUCT_EN "KT540 Configuration"
!define PRODUCT_TW "KT540 設定工具"
!define PUBLISHER "Velmora"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\KT540"
; The Start menu, in each language: the folder, the entry of the window in that language, the entries of
; the windows in the others, the manuals and the uninstaller. The Chinese names are those of every install
; before the language could be chosen (and of a silent install that chooses none).
!define MENU_ZH_FOLDER "${PRODUCT_ZH}"
!define MENU_ZH_WINDOW "${PRODUCT_ZH}.lnk"
!define MENU_ZH_MANUAL "使用手册 (kt540-config).lnk"
!define MENU_ZH_CTL "命令行手册 (kt540ctl).lnk"
!define MENU_ZH_UNINSTALL "卸载 ${PRODUCT_ZH}.lnk"
!define MENU_EN_FOLDER "${PRODUCT_EN}"
!define MENU_EN_WINDOW "${PRODUCT_EN}.lnk"
!define MENU_EN_MANUAL "Manual (kt540-config).lnk"
!define MENU_EN_CTL "Command-line manual (kt540ctl).lnk"
!define MENU_EN_UNINSTALL "Uninstall ${PRODUCT_EN}.lnk"
!define MENU_TW_FOLDER "${PRODUCT_TW}"
!define MENU_TW_WINDOW "${PRODUCT_TW}.lnk"
!define MENU_TW_MANUAL "使用手冊 (kt540-config).lnk"
!define MENU_TW_CTL "命令列手冊 (kt540ctl).lnk"
!define MENU_TW_UNINSTALL "解除安裝 ${PRODUCT_TW}.lnk"
; The other languages' windows, named in their own language, as a language list shows them.
!define MENU_OTHER_ZH "${PRODUCT_ZH} (简体中文).lnk"
!define MENU_OTHER_EN "${PRODUCT_EN} (English).lnk"
!define MENU_OTHER_TW "${PRODUCT_TW} (繁體中文).lnk"

Name "${PRODUCT_ZH} ${VERSION}"
OutFile "${OUTDIR}/kt540-config-${VERSION}-setup.exe"
InstallDir "$PROGRAMFILES64\KT540"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT_ZH} ${VERSION}"

VIProductVersion "${VERSION}.0.0"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCT_ZH}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileDescription" "${PRODUCT_ZH} / ${PRODUCT_EN} setup"
VIAddVersionKey /LANG=0 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=0 "LegalCopyright" "${PUBLISHER}"

!include "MUI2.nsh"
!include "x64.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"

; The language of the Start menu and of the window the finish page starts: zh, en or zh_TW (--lang's codes;
; "zh-silent" for a silent install that chose none, which keeps the Start menu of before).
Var MenuLanguage
Var WindowArguments

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_LANGDLL_ALLLANGUAGES
!define MUI_FINISHPAGE_RUN "$INSTDIR\kt540-config.exe"
!define MUI_FINISHPAGE_RUN_PARAMETERS "$WindowArguments"
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\readme.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
; The first language is the default; the language dialog proposes the system's own.
!insertmacro MUI_LANGUAGE "SimpChinese"
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "TradChinese"
!insertmacro MUI_RESERVEFILE_LANGDLL

; The language named by /LANG= on the command line into $LANGUAGE, and its code onto the stack: "" when the
; command line names none; a code that is no language stops the run with a message.
!macro LANGUAGE_FROM_COMMAND_LINE un
Function ${un}LanguageFromCommandLine
  Push $0
  Push $1
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/LANG=" $1
  ${If} ${Errors}
    StrCpy $1 ""
  ${ElseIf} $1 == "zh"
  ${OrIf} $1 == "zh_CN"
    StrCpy $1 "zh"
    StrCpy $LANGUAGE ${LANG_SIMPCHINESE}
  ${ElseIf} $1 == "en"
    StrCpy $LANGUAGE ${LANG_ENGLISH}
  ${ElseIf} $1 == "zh_TW"
    StrCpy $LANGUAGE ${LANG_TRADCHINESE}
  ${Else}
    MessageBox MB_ICONSTOP "/LANG=$1: 没有这种语言 (zh, en, zh_TW)。$\n/LANG=$1: no such language (zh, en, zh_TW)." /SD IDOK
    Abort
  ${EndIf}
  Exch $1
  Exch
  Pop $0
FunctionEnd
!macroend
!insertmacro LANGUAGE_FROM_COMMAND_LINE ""
!insertmacro LANGUAGE_FROM_COMMAND_LINE "un."

Function .onInit
  ${IfNot} ${RunningX64}
    MessageBox MB_ICONSTOP "${PRODUCT_ZH} 需要 64 位 Windows。$\n${PRODUCT_EN} needs a 64-bit Windows." /SD IDOK
    Abort
  ${EndIf}
  SetShellVarContext all
  SetRegView 64
  Call LanguageFromCommandLine
  Pop $MenuLanguage
  ${If} $MenuLanguage == ""
    ${If} ${Silent}
      StrCpy $MenuLanguage "zh-silent"
    ${Else}
      !insertmacro MUI_LANGDLL_DISPLAY
      ${If} $LANGUAGE == ${LANG_ENGLISH}
        StrCpy $MenuLanguage "en"
      ${ElseIf} $LANGUAGE == ${LANG_TRADCHINESE}
        StrCpy $MenuLanguage "zh_TW"
      ${Else}
        StrCpy $MenuLanguage "zh"
      ${EndIf}
    ${EndIf}
  ${EndIf}
  StrCpy $WindowArguments ""
  ${If} $MenuLanguage == "en"
  ${OrIf} $MenuLanguage == "zh_TW"
    StrCpy $WindowArguments "--lang $MenuLanguage"
  ${EndIf}
FunctionEnd

Function un.onInit
  SetShellVarContext all
  SetRegView 64
  ; The language the installer spoke, unless /LANG= names another.
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallerLanguage"
  ${If} $0 == ${LANG_SIMPCHINESE}
  ${OrIf} $0 == ${LANG_ENGLISH}
  ${OrIf} $0 == ${LANG_TRADCHINESE}
    StrCpy $LANGUAGE $0
  ${EndIf}
  Call un.LanguageFromCommandLine
  Pop $0
FunctionEnd

Section "Install"
  SetOutPath "$INSTDIR"
  File /r "${DEPLOY}/*.*"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; The Start menu, in the chosen language; the folder is recorded for the uninstaller.
  !define EXE "$INSTDIR\kt540-config.exe"
  ${If} $MenuLanguage == "en"
    StrCpy $0 "$SMPROGRAMS\${MENU_EN_FOLDER}"
    CreateDirectory "$0"
    CreateShortcut "$0\${MENU_EN_WINDOW}" "${EXE}" "--lang en" "${EXE}" 0
    CreateShortcut "$0\${MENU_OTHER_ZH}" "${EXE}" "" "${EXE}" 0
    CreateShortcut "$0\${MENU_OTHER_TW}" "${EXE}" "--lang zh_TW" "${EXE}" 0
    CreateShortcut "$0\${MENU_EN_MANUAL}" "$INSTDIR\doc\kt540-config.txt"
    CreateShortcut "$0\${MENU_EN_CTL}" "$INSTDIR\doc\kt540ctl.txt"
    CreateShortcut "$0\${MENU_EN_UNINSTALL}" "$INSTDIR\uninstall.exe"
  ${ElseIf} $MenuLanguage == "zh_TW"
    StrCpy $0 "$SMPROGRAMS\${MENU_TW_FOLDER}"
    CreateDirectory "$0"
    CreateShortcut "$0\${MENU_TW_WINDOW}" "${EXE}" "--lang zh_TW" "${EXE}" 0
    CreateShortcut "$0\${MENU_OTHER_ZH}" "${EXE}" "" "${EXE}" 0
    CreateShortcut "$0\${MENU_OTHER_EN}" "${EXE}" "--lang en" "${EXE}" 0
    CreateShortcut "$0\${MENU_TW_MANUAL}" "$INSTDIR\doc\kt540-config.txt"
    CreateShortcut "$0\${MENU_TW_CTL}" "$INSTDIR\doc\kt540ctl.txt"
    CreateShortcut "$0\${MENU_TW_UNINSTALL}" "$INSTDIR\uninstall.exe"
  ${Else}
    StrCpy $0 "$SMPROGRAMS\${MENU_ZH_FOLDER}"
    CreateDirectory "$0"
    CreateShortcut "$0\${MENU_ZH_WINDOW}" "${EXE}" "" "${EXE}" 0
    CreateShortcut "$0\${MENU_OTHER_EN}" "${EXE}" "--lang en" "${EXE}" 0
    ; A silent install that chose no language keeps exactly the entries it always made.
    ${If} $MenuLanguage != "zh-silent"
      CreateShortcut "$0\${MENU_OTHER_TW}" "${EXE}" "--lang zh_TW" "${EXE}" 0
    ${EndIf}
    CreateShortcut "$0\${MENU_ZH_MANUAL}" "$INSTDIR\doc\kt540-config.txt"
    CreateShortcut "$0\${MENU_ZH_CTL}" "$INSTDIR\doc\kt540ctl.txt"
    CreateShortcut "$0\${MENU_ZH_UNINSTALL}" "$INSTDIR\uninstall.exe"
  ${EndIf}
  !undef EXE
  WriteRegStr HKLM "${UNINSTALL_KEY}" "StartMenuFolder" "$0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallerLanguage" "$LANGUAGE"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT_ZH} (${PRODUCT_EN})"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\kt540-config.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

!macro DELETE_ENTRIES LANG
  Delete "$0\${MENU_${LANG}_WINDOW}"
  Delete "$0\${MENU_${LANG}_MANUAL}"
  Delete "$0\${MENU_${LANG}_CTL}"
  Delete "$0\${MENU_${LANG}_UNINSTALL}"
!macroend

Section "Uninstall"
  ; Exactly the files the installer put there (listed from the deploy folder when this was compiled), then
  ; the folders if they are empty: whatever else the user keeps there stays.
  !tempfile UNINSTALL_LIST
  ; makensis works in the script's folder unless given /NOCD: the list's script is found either way.
  !system 'sh "${__FILEDIR__}/uninstall-list.sh" "${DEPLOY}" > "${UNINSTALL_LIST}" 2>/dev/null || sh ./uninstall-list.sh "${DEPLOY}" > "${UNINSTALL_LIST}"' = 0
  !include "${UNINSTALL_LIST}"
  !delfile "${UNINSTALL_LIST}"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"

  ; The Start menu folder the installer recorded (an install of before recorded none: its folder was the
  ; Chinese one), whatever language this uninstaller speaks: every entry any language's install makes, then
  ; the folder if it is empty.
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "StartMenuFolder"
  ${If} $0 == ""
    StrCpy $0 "$SMPROGRAMS\${MENU_ZH_FOLDER}"
  ${EndIf}
  !insertmacro DELETE_ENTRIES ZH
  !insertmacro DELETE_ENTRIES EN
  !insertmacro DELETE_ENTRIES TW
  Delete "$0\${MENU_OTHER_ZH}"
  Delete "$0\${MENU_OTHER_EN}"
  Delete "$0\${MENU_OTHER_TW}"
  RMDir "$0"

  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
