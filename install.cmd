@echo off
rem Copies Velkorane.exe and Velkorith.exe from the folder of this script into
rem the user's Send To folder, so that both appear in the Send To menu.
rem Every step is checked by "if" and not by "||": Wine's cmd runs what
rem follows "||" even after a success.
setlocal
set "sendto=%APPDATA%\Microsoft\Windows\SendTo"
if not exist "%sendto%\" mkdir "%sendto%"
if not exist "%sendto%\" (
  echo Cannot create "%sendto%".
  exit /b 1
)
rem Both are looked for before either is copied: nothing is installed by half.
for %%f in (Velkorane.exe Velkorith.exe) do (
  if not exist "%~dp0%%f" (
    echo %%f is not beside install.cmd.
    exit /b 1
  )
)
for %%f in (Velkorane.exe Velkorith.exe) do (
  copy /y "%~dp0%%f" "%sendto%\" >nul
  if errorlevel 1 (
    echo Cannot copy %%f into "%sendto%".
    exit /b 1
  )
)
echo Installed into "%sendto%".
exit /b 0
