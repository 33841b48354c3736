@echo off
rem Installs Velkorane.exe and Velkorith.exe for this user as the setup does,
rem without administrator: both executables and README.txt go into
rem %LOCALAPPDATA%\Programs\Velkorane, where their settings file Velkorith.ini
rem will lie, and a shortcut to each goes into the Send To folder.
rem uninstall.cmd takes it away again. The shortcuts are made by
rem install-helper.js, which lies beside this script.
rem Every step is checked by "if" and not by "||": Wine's cmd runs what
rem follows "||" even after a success.
setlocal
set "here=%~dp0"
if "%LOCALAPPDATA%"=="" (
  echo LOCALAPPDATA is not set: no folder to install into.
  exit /b 1
)
set "dest=%LOCALAPPDATA%\Programs\Velkorane"
set "sendto=%APPDATA%\Microsoft\Windows\SendTo"
rem All is looked for before anything is copied: nothing is installed by half.
for %%f in (Velkorane.exe Velkorith.exe install-helper.js) do (
  if not exist "%here%%%f" (
    echo %%f is not beside install.cmd.
    exit /b 1
  )
)
for %%d in ("%dest%" "%sendto%") do (
  if not exist "%%~d\" mkdir "%%~d"
  if not exist "%%~d\" (
    echo Cannot create "%%~d".
    exit /b 1
  )
)
for %%f in (Velkorane.exe Velkorith.exe) do (
  copy /y "%here%%%f" "%dest%\" >nul
  if errorlevel 1 (
    echo Cannot copy %%f into "%dest%".
    exit /b 1
  )
)
if exist "%here%README.txt" copy /y "%here%README.txt" "%dest%\" >nul

rem An earlier install.cmd put the executables into Send To itself: the
rem shortcuts replace them, and their settings come along unless the folder
rem has its own. The old settings file stays (another copy there may read it).
if exist "%sendto%\Velkorith.ini" if not exist "%dest%\Velkorith.ini" (
  copy /y "%sendto%\Velkorith.ini" "%dest%\" >nul
)
for %%f in (Velkorane.exe Velkorith.exe) do (
  if exist "%sendto%\%%f" del /f "%sendto%\%%f"
)

call :link Velkorane "Renames files to dated names"
if errorlevel 1 exit /b 1
call :link Velkorith "Copies files to dated names"
if errorlevel 1 exit /b 1
echo Installed into "%dest%", with shortcuts in "%sendto%".
exit /b 0

rem The Send To shortcut %1.lnk to the installed %1.exe. A shortcut there from
rem before is made anew, so that its presence afterwards tells success.
:link
if exist "%sendto%\%~1.lnk" del /f "%sendto%\%~1.lnk"
cscript //nologo "%here%install-helper.js" link "%sendto%\%~1.lnk" "%dest%\%~1.exe" "%~2"
if not exist "%sendto%\%~1.lnk" (
  echo Cannot make the shortcut "%sendto%\%~1.lnk". %~1.exe is installed in
  echo "%dest%": make a shortcut to it in Send To by hand, as README.txt tells.
  exit /b 1
)
exit /b 0
