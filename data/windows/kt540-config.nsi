; The Windows installer of the KT540 configuration tool: a 64-bit, per-machine install into
; Program Files\KT540, with Start menu entries for the window in Chinese and in English, the manuals and an
; uninstaller that Windows lists under its programs.
;
;   makensis -DVERSION=1.0 -DDEPLOY=/path/to/deploy [-DOUTDIR=/path/to/folder] kt540-config.nsi
;
; makensis works in this script's folder: give DEPLOY and OUTDIR as absolute paths.
; DEPLOY is a folder made by scripts/windows-deploy.sh; VERSION is the project's (the project() line of the
; top CMakeLists.txt). The installer is OUTDIR/kt540-config-VERSION-setup.exe (OUTDIR: the current folder).
; `setup.exe /S` installs without a question; `uninstall.exe /S` removes it the same way.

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
!if /FileExists "${DEPLOY}/kt540-config.exe"
!else
  !error "${DEPLOY} holds no kt540-config.exe: is it a folder made by scripts/windows-deploy.sh?"
!endif

!define PRODUCT_ZH "KT540 配置工具"
!define PRODUCT_EN "KT540 Configuration"
!define PUBLISHER "Velmora"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\KT540"
; The folder in the Start menu, named in the window's own language.
!define MENU_FOLDER "$SMPROGRAMS\${PRODUCT_ZH}"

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

!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\kt540-config.exe"
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\readme.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
; The first language is the default; the other is chosen on an English Windows.
!insertmacro MUI_LANGUAGE "SimpChinese"
!insertmacro MUI_LANGUAGE "English"

Function .onInit
  ${IfNot} ${RunningX64}
    MessageBox MB_ICONSTOP "${PRODUCT_ZH} 需要 64 位 Windows。$\n${PRODUCT_EN} needs a 64-bit Windows." /SD IDOK
    Abort
  ${EndIf}
  SetShellVarContext all
  SetRegView 64
FunctionEnd

Function un.onInit
  SetShellVarContext all
  SetRegView 64
FunctionEnd

Section "Install"
  SetOutPath "$INSTDIR"
  File /r "${DEPLOY}/*.*"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateDirectory "${MENU_FOLDER}"
  CreateShortcut "${MENU_FOLDER}\${PRODUCT_ZH}.lnk" "$INSTDIR\kt540-config.exe" "" "$INSTDIR\kt540-config.exe" 0
  CreateShortcut "${MENU_FOLDER}\${PRODUCT_EN} (English).lnk" "$INSTDIR\kt540-config.exe" "--lang en" \
    "$INSTDIR\kt540-config.exe" 0
  CreateShortcut "${MENU_FOLDER}\使用手册 (kt540-config).lnk" "$INSTDIR\doc\kt540-config.txt"
  CreateShortcut "${MENU_FOLDER}\命令行手册 (kt540ctl).lnk" "$INSTDIR\doc\kt540ctl.txt"
  CreateShortcut "${MENU_FOLDER}\卸载 ${PRODUCT_ZH}.lnk" "$INSTDIR\uninstall.exe"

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

  Delete "${MENU_FOLDER}\${PRODUCT_ZH}.lnk"
  Delete "${MENU_FOLDER}\${PRODUCT_EN} (English).lnk"
  Delete "${MENU_FOLDER}\使用手册 (kt540-config).lnk"
  Delete "${MENU_FOLDER}\命令行手册 (kt540ctl).lnk"
  Delete "${MENU_FOLDER}\卸载 ${PRODUCT_ZH}.lnk"
  RMDir "${MENU_FOLDER}"

  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
