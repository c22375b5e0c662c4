delimiter //
SELECT 1 //
\d ;
use db
\u `x`
SELECT 2 \g SELECT 3 \c
--- note
\C gbk
source x.sql
quit
