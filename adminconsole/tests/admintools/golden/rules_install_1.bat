@echo off
set VX_JOB_WORKING_DIR=/opt/vx/temp
setlocal
set stage=0
if NOT exist "/opt/vx/etc/corvalen.security._backup_" exit 1
if NOT exist "/opt/vx/etc/corvalen.login._backup_" exit 1
set stage=1
if exist "/opt/vx/config/vx_security.cf" copy "/opt/vx/config/vx_security.cf" "/opt/vx/config/vx_security.cf._backup__orig"
if errorlevel 1 goto Error
if exist "/opt/vx/etc/corvalen.security" copy "/opt/vx/etc/corvalen.security" "/opt/vx/etc/corvalen.security._backup__orig"
if errorlevel 1 goto Error
if exist "/opt/vx/etc/corvalen.login" copy "/opt/vx/etc/corvalen.login" "/opt/vx/etc/corvalen.login._backup__orig"
if errorlevel 1 goto Error
set stage=2
if exist "/opt/vx/config/vx_security.cf" del "/opt/vx/config/vx_security.cf"
if errorlevel 1 (goto Error)
if exist "/opt/vx/etc/corvalen.security" del "/opt/vx/etc/corvalen.security"
if errorlevel 1 (goto Error)
if exist "/opt/vx/etc/corvalen.login" del "/opt/vx/etc/corvalen.login"
if errorlevel 1 (goto Error)
set stage=3
if exist "/opt/vx/config/vx_security.cf._backup_" move "/opt/vx/config/vx_security.cf._backup_" "/opt/vx/config/vx_security.cf"
if errorlevel 1 (goto Error)
move "/opt/vx/etc/corvalen.security._backup_" "/opt/vx/etc/corvalen.security"
if errorlevel 1 (goto Error)
move "/opt/vx/etc/corvalen.login._backup_" "/opt/vx/etc/corvalen.login"
if errorlevel 1 (goto Error)
set stage=4
if exist "/opt/vx/config/vx_security.cf._backup__orig" del "/opt/vx/config/vx_security.cf._backup__orig"
if exist "/opt/vx/etc/corvalen.security._backup__orig" del "/opt/vx/etc/corvalen.security._backup__orig"
if exist "/opt/vx/etc/corvalen.login._backup__orig" del "/opt/vx/etc/corvalen.login._backup__orig"
set stage=5
goto Done
:Error
echo Stage is %stage%
if %stage%==2 (
if exist "/opt/vx/config/vx_security.cf._backup__orig" copy "/opt/vx/config/vx_security.cf._backup__orig" "/opt/vx/config/vx_security.cf"
if exist "/opt/vx/etc/corvalen.security._backup__orig" copy "/opt/vx/etc/corvalen.security._backup__orig" "/opt/vx/etc/corvalen.security"
if exist "/opt/vx/etc/corvalen.login._backup__orig" copy "/opt/vx/etc/corvalen.login._backup__orig" "/opt/vx/etc/corvalen.login"
)
if %stage%==3 (
if exist "/opt/vx/config/vx_security.cf" del "/opt/vx/config/vx_security.cf"
if exist "/opt/vx/etc/corvalen.security" del "/opt/vx/etc/corvalen.security"
if exist "/opt/vx/etc/corvalen.login" del "/opt/vx/etc/corvalen.login"
if exist "/opt/vx/config/vx_security.cf._backup__orig" copy "/opt/vx/config/vx_security.cf._backup__orig" "/opt/vx/config/vx_security.cf"
if exist "/opt/vx/etc/corvalen.security._backup__orig" copy "/opt/vx/etc/corvalen.security._backup__orig" "/opt/vx/etc/corvalen.security"
if exist "/opt/vx/etc/corvalen.login._backup__orig" copy "/opt/vx/etc/corvalen.login._backup__orig" "/opt/vx/etc/corvalen.login"
)
if exist "/opt/vx/config/vx_security.cf._backup_" del "/opt/vx/config/vx_security.cf._backup_"
if exist "/opt/vx/etc/corvalen.security._backup_" del "/opt/vx/etc/corvalen.security._backup_"
if exist "/opt/vx/etc/corvalen.login._backup_" del "/opt/vx/etc/corvalen.login._backup_"
endlocal
exit 1
:Done
endlocal
exit 0
