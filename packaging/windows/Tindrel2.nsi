; Per-user installer of the Windows edition. Built by scripts/package-windows.sh:
;   makensis -DVERSION=<the build's version> -DSTAGE=<folder of the files> -DICON=<program icon>
;            -DOUTFILE=<setup.exe> -DSETS=<TemplateSets.nsh> Tindrel2.nsi
; TemplateSets.nsh, which that script writes from templates/sets.txt, names
; the template sets and their templates.
; The program keeps its templates and scratch file beside itself, so it goes
; into the user's own programs folder, which the user may write, and needs no
; administrator rights.

!ifndef VERSION | STAGE | ICON | OUTFILE | SETS
  !error "VERSION, STAGE, ICON, OUTFILE and SETS must be defined"
!endif

!define APP "Tindrel2"
!define PUBLISHER "Glimmerhorn"
!define UNINST_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${APP}"
!define UNINSTALLER "uninstall.exe"
!define SHORTCUT "$SMPROGRAMS\${APP}.lnk"

Unicode true
; The programs are 64-bit; so is the installer, which also lets a 64-bit-only
; wine run it.
Target amd64-unicode
SetCompressor /SOLID lzma
ManifestDPIAware true

Name "${APP} ${VERSION}"
OutFile "${OUTFILE}"
RequestExecutionLevel user
InstallDir "$LOCALAPPDATA\Programs\${APP}"
; An update goes where the installed one is.
InstallDirRegKey HKCU "${UNINST_KEY}" "InstallLocation"
ShowInstDetails show
ShowUninstDetails show

!include "MUI2.nsh"
; Templates action prefix: a set's templates; TemplateSets action: every
; set in the folder named for its readings; SetFolders action: those folders.
!include "${SETS}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_FINISHPAGE_RUN "$INSTDIR\${APP}.exe"

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

VIProductVersion "${VERSION}.0.0"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductName" "${APP}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileDescription" "${APP} ${VERSION} Setup"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "LegalCopyright" ""

; The installed files, one by one: the uninstaller removes exactly these.
!macro Payload action
  !insertmacro ${action} "Tindrel2.exe"
  !insertmacro ${action} "tindrel2-convert.exe"
  !insertmacro Templates ${action} ""
  !insertmacro ${action} "Probe.pch"
  !insertmacro ${action} "drum.raw"
  !insertmacro ${action} "drum.wav"
  !insertmacro ${action} "README.txt"
  !insertmacro TemplateSets ${action}
!macroend
!macro InstallFile name
  File "/oname=${name}" "${STAGE}\${name}"
!macroend
!macro RemoveFile name
  Delete "$INSTDIR\${name}"
!macroend
; The set folders (SetFolders, from SETS) are made before their files and
; removed after them when nothing else is left there.

Function .onInit
  SetShellVarContext current
FunctionEnd

Function un.onInit
  SetShellVarContext current
FunctionEnd

Section "${APP}" SecMain
  SectionIn RO
  SetOutPath "$INSTDIR"
  !insertmacro SetFolders CreateDirectory
  !insertmacro Payload InstallFile
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"

  ; The working folder of the link is the install folder.
  CreateShortcut "${SHORTCUT}" "$INSTDIR\${APP}.exe" "" "$INSTDIR\${APP}.exe" 0

  WriteRegStr HKCU "${UNINST_KEY}" "DisplayName" "${APP}"
  WriteRegStr HKCU "${UNINST_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINST_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINST_KEY}" "DisplayIcon" "$INSTDIR\${APP}.exe,0"
  WriteRegStr HKCU "${UNINST_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINST_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKCU "${UNINST_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD HKCU "${UNINST_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINST_KEY}" "NoRepair" 1
  SectionGetSize ${SecMain} $0
  WriteRegDWORD HKCU "${UNINST_KEY}" "EstimatedSize" $0
SectionEnd

; Removes what the installer put there and the scratch file a run may have
; left; whatever else the user wrote into the folder stays, and so does the
; folder then.
Section "Uninstall"
  !insertmacro Payload RemoveFile
  Delete "$INSTDIR\Temp"
  Delete "$INSTDIR\${UNINSTALLER}"
  !insertmacro SetFolders RMDir
  RMDir "$INSTDIR"
  Delete "${SHORTCUT}"
  DeleteRegKey HKCU "${UNINST_KEY}"
SectionEnd
