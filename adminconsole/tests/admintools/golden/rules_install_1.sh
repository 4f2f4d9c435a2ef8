#!/bin/sh 
Error()
{
mv -f '/opt/vx/config/vx_security.cf~' '/opt/vx/config/vx_security.cf'
mv -f '/opt/vx/etc/corvalen.security~' '/opt/vx/etc/corvalen.security'
mv -f '/opt/vx/etc/corvalen.login~' '/opt/vx/etc/corvalen.login'
rm -f '/opt/vx/config/vx_security.cf~'
rm -f '/opt/vx/etc/corvalen.security~'
rm -f '/opt/vx/etc/corvalen.login~'
rm -f '/opt/vx/config/vx_security.cf._backup_'
rm -f '/opt/vx/etc/corvalen.security._backup_'
rm -f '/opt/vx/etc/corvalen.login._backup_'
exit 1
}
export VX_JOB_WORKING_DIR
VX_JOB_WORKING_DIR='/opt/vx/temp'
if test ! -f '/opt/vx/etc/corvalen.security._backup_'
then
exit 1
fi
if test ! -f '/opt/vx/etc/corvalen.login._backup_'
then
exit 1
fi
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
if test -f '/opt/vx/etc/corvalen.security'
then
cp -fp '/opt/vx/etc/corvalen.security' '/opt/vx/etc/corvalen.security~'
fi
if [ $? -ne 0 ]; 
then
Error
fi
mv -f '/opt/vx/etc/corvalen.security._backup_' '/opt/vx/etc/corvalen.security'
if [ $? -ne 0 ]; 
then
Error
fi
if test -f '/opt/vx/etc/corvalen.login'
then
cp -f '/opt/vx/etc/corvalen.login' '/opt/vx/etc/corvalen.login~'
fi
if [ $? -ne 0 ]; 
then
Error
fi
mv -f '/opt/vx/etc/corvalen.login._backup_' '/opt/vx/etc/corvalen.login'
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
chmod 644 '/opt/vx/etc/corvalen.security'
if [ $? -ne 0 ]; 
then
Error
fi
chmod 600 '/opt/vx/etc/corvalen.login'
if [ $? -ne 0 ]; 
then
Error
fi
rm -f '/opt/vx/config/vx_security.cf._backup_'
rm -f '/opt/vx/etc/corvalen.security._backup_'
rm -f '/opt/vx/etc/corvalen.login._backup_'
rm -f '/opt/vx/config/vx_security.cf~'
rm -f '/opt/vx/etc/corvalen.security~'
rm -f '/opt/vx/etc/corvalen.login~'
exit 0
