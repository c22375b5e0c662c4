SELECT 'first';
source nested/second.sql
SELECT 'first again' $$
