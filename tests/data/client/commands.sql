# The client's own commands, long and short forms.
use sabrel_differential
SELECT DATABASE() AS db;
\u test
SELECT 'after \u';
USE `sabrel_differential`;
delimiter ':'
SELECT 1:
\d //
SELECT 2 // SELECT 3 //
DELIMITER ;
SELECT 4 \g SELECT 5 \G
SELECT 'dropped' \c SELECT 6;
SELECT 'dropped too'
clear
SELECT 7
go
tee /dev/null
notee
nowarning
prompt x>
\R y>
print
rehash
nopager
charset utf8mb4
\C latin1
SELECT 8; \C utf8mb4
SELECT 9, '\g', "\c", `\q`;
SELECT \N IS NULL;
