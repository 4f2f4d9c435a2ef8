#!/bin/sh 
Error()
{
mv -f '/opt/vx/config/vx_security.cf~' '/opt/vx/config/vx_security.cf'
rm -f '/opt/vx/config/vx_security.cf~'
rm -f '/opt/vx/config/vx_security.cf._backup_'
exit 1
}
export VX_JOB_WORKING_DIR
VX_JOB_WORKING_DIR='/opt/vx/temp'
if test -f '/opt/vx/config/vx_security.cf'
then
cp -fp '/opt/vx/config/vx_security.cf' '/opt/vx/config/vx_security.cf~'
fi
if [ $? -ne 0 ]; 
then
Error
fi
if test -f '/opt/vx/config/vx_security.cf._backup_'
then
mv -f '/opt/vx/config/vx_security.cf._backup_' '/opt/vx/config/vx_security.cf'
fi
if [ $? -ne 0 ]; 
then
Error
fi
chmod --reference='/opt/vx/config/vx_security.cf~' '/opt/vx/config/vx_security.cf'
if [ $? -ne 0 ]; 
then
chmod 600 '/opt/vx/config/vx_security.cf'
fi
if [ $? -ne 0 ]; 
then
Error
fi
rm -f '/opt/vx/config/vx_security.cf._backup_'
rm -f '/opt/vx/config/vx_security.cf~'
exit 0
