@echo off
set VX_JOB_WORKING_DIR=/opt/vx/temp
setlocal
set stage=0
set stage=1
if exist "/opt/vx/config/vx_security.cf" copy "/opt/vx/config/vx_security.cf" "/opt/vx/config/vx_security.cf._backup__orig"
if errorlevel 1 goto Error
set stage=2
if exist "/opt/vx/config/vx_security.cf" del "/opt/vx/config/vx_security.cf"
if errorlevel 1 (goto Error)
set stage=3
if exist "/opt/vx/config/vx_security.cf._backup_" move "/opt/vx/config/vx_security.cf._backup_" "/opt/vx/config/vx_security.cf"
if errorlevel 1 (goto Error)
set stage=4
if exist "/opt/vx/config/vx_security.cf._backup__orig" del "/opt/vx/config/vx_security.cf._backup__orig"
set stage=5
goto Done
:Error
echo Stage is %stage%
if %stage%==2 (
if exist "/opt/vx/config/vx_security.cf._backup__orig" copy "/opt/vx/config/vx_security.cf._backup__orig" "/opt/vx/config/vx_security.cf"
)
if %stage%==3 (
if exist "/opt/vx/config/vx_security.cf" del "/opt/vx/config/vx_security.cf"
if exist "/opt/vx/config/vx_security.cf._backup__orig" copy "/opt/vx/config/vx_security.cf._backup__orig" "/opt/vx/config/vx_security.cf"
)
if exist "/opt/vx/config/vx_security.cf._backup_" del "/opt/vx/config/vx_security.cf._backup_"
endlocal
exit 1
:Done
endlocal
exit 0
