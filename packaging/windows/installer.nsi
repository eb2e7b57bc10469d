; The Windows installer: the program folder under Program Files, a
; Start-menu folder, an uninstaller registered in Apps & features. /S
; installs and uninstalls silently; uninstalling removes exactly what was
; installed, and the folders above the program folder that the install
; made, when they are empty. Neither touches a thing while the program runs
; (its window, or any of its files in use): the user is asked to close it,
; and a silent run fails with status 3. Both speak Chinese. makensis is given
; VERSION, DIST (the program folder to install), FILES (its install,
; uninstall and in-use lists), ICON, SIZE_KB and OUTFILE by
; scripts/package_windows.sh.
; A 64-bit installer for a 64-bit program: it also needs no 32-bit Windows layer.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestSupportedOS Win10
ManifestDPIAware true
; A file that cannot be written stops the install (status 2) rather than
; being skipped, silently so under /S, which would leave the old one.
AllowSkipFiles off

!include "LogicLib.nsh"
!include "FileFunc.nsh"

!define PRODUCT "Zorvane"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Zorvane"
; The exit status of a silent run that found the program running (0 done,
; 1 cancelled by the user and 2 stopped by the script are NSIS's own).
!define EXIT_RUNNING 3

; NSIS's own texts (buttons, pages, its error boxes) in Simplified Chinese.
LoadLanguageFile "${NSISDIR}\Contrib\Language files\SimpChinese.nlf"
LangString RUNNING ${LANG_SIMPCHINESE} "${PRODUCT} 正在运行：它的窗口或命令行程序还开着。$\r$\n$\r$\n请先关闭它，再点“重试”；点“取消”则不作任何改动。"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
Icon "${ICON}"
UninstallIcon "${ICON}"
VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "FileDescription" "${PRODUCT} ${VERSION} 安装程序"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "CompanyName" "${PRODUCT}"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "LegalCopyright" "见 licences\NOTICE.txt"

; The folder at the top of those the install made, for the uninstaller.
Var made_folder

; Whether the program runs: its window, or one of its programs or libraries
; in use (a file open for running cannot be opened for writing). Sets $R9 to
; 1 when it does.
!macro ZorvaneFileInUse FILE
  ${If} ${FileExists} "${FILE}"
    ClearErrors
    FileOpen $R8 "${FILE}" a
    ${If} ${Errors}
      StrCpy $R9 1
    ${Else}
      FileClose $R8
    ${EndIf}
  ${EndIf}
!macroend

; Waits for the user to close the program, or leaves with nothing changed:
; interactively a retry/cancel box, silently status EXIT_RUNNING.
!macro ZorvaneWaitUntilClosed PREFIX
  Function ${PREFIX}WaitUntilClosed
    ${Do}
      StrCpy $R9 0
      FindWindow $R7 "WTWindow"
      ${If} $R7 <> 0
        StrCpy $R9 1
      ${EndIf}
      !include "${FILES}\in_use_files.nsh"
      ${If} $R9 = 0
        Return
      ${EndIf}
      ${If} ${Silent}
        SetErrorLevel ${EXIT_RUNNING}
        Quit
      ${EndIf}
      MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(RUNNING)" IDRETRY retry
      SetErrorLevel 1
      Quit
      retry:
    ${Loop}
  FunctionEnd
!macroend
!insertmacro ZorvaneWaitUntilClosed ""
!insertmacro ZorvaneWaitUntilClosed "un."

Function .onInit
  Call WaitUntilClosed
FunctionEnd

Function un.onInit
  Call un.WaitUntilClosed
FunctionEnd

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "Zorvane"
  SetShellVarContext all
  ; Again: the folder may have changed on the directory page, and the
  ; program may have been started since.
  Call WaitUntilClosed
  ; The folders this install makes: the top one is kept for the
  ; uninstaller; a folder that is there already was not ours.
  StrCpy $made_folder ""
  ${IfNot} ${FileExists} "$INSTDIR\*.*"
    StrCpy $0 "$INSTDIR"
    ${Do}
      StrCpy $made_folder $0
      ${GetParent} $0 $0
      ${IfThen} $0 == "" ${|} ${ExitDo} ${|}
    ${LoopUntil} ${FileExists} "$0\*.*"
  ${EndIf}
  SetOutPath "$INSTDIR"
  ; The files of the program folder, listed by the packaging script, so
  ; that the uninstaller removes these and nothing else.
  !include "${FILES}\install_files.nsh"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateDirectory "$SMPROGRAMS\${PRODUCT}"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}\${PRODUCT}.lnk" "$INSTDIR\zorvane.exe"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}\${PRODUCT} 说明.lnk" "$INSTDIR\README.txt"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}\卸载 ${PRODUCT}.lnk" "$INSTDIR\uninstall.exe"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\zorvane.exe,0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
  ; Installed again into the same folder: the folders made the first time
  ; stay recorded.
  ${If} $made_folder != ""
    WriteRegStr HKLM "${UNINSTALL_KEY}" "MadeFolder" "$made_folder"
  ${EndIf}
SectionEnd

Section "Uninstall"
  SetShellVarContext all
  Call un.WaitUntilClosed
  !include "${FILES}\uninstall_files.nsh"
  Delete "$INSTDIR\uninstall.exe"
  ; Only folders that are empty now: a file the user put there stays.
  RMDir "$INSTDIR"
  ; Then the folders above it that the install made, up to the top one,
  ; while they are empty.
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "MadeFolder"
  StrLen $1 $0
  StrCpy $2 "$INSTDIR"
  ${Do}
    ${IfThen} $0 == "" ${|} ${ExitDo} ${|}
    ${IfThen} $2 == $0 ${|} ${ExitDo} ${|}
    ${IfThen} ${FileExists} "$2\*.*" ${|} ${ExitDo} ${|}
    ${GetParent} $2 $2
    StrCpy $3 $2 $1
    ${IfThen} $3 != $0 ${|} ${ExitDo} ${|}
    RMDir "$2"
  ${Loop}
  Delete "$SMPROGRAMS\${PRODUCT}\${PRODUCT}.lnk"
  Delete "$SMPROGRAMS\${PRODUCT}\${PRODUCT} 说明.lnk"
  Delete "$SMPROGRAMS\${PRODUCT}\卸载 ${PRODUCT}.lnk"
  RMDir "$SMPROGRAMS\${PRODUCT}"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
