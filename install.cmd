@echo off
rem Copies Velkorane.exe and Velkorith.exe from the folder of this script into
rem the user's Send To folder, so that both appear in the Send To menu.
setlocal
set "sendto=%APPDATA%\Microsoft\Windows\SendTo"
if not exist "%sendto%\" mkdir "%sendto%" || exit /b 1
for %%f in (Velkorane.exe Velkorith.exe) do (
  if not exist "%~dp0%%f" (
    echo %%f is not beside install.cmd.
    exit /b 1
  )
  copy /y "%~dp0%%f" "%sendto%\" >nul || exit /b 1
)
echo Installed into "%sendto%".
exit /b 0
