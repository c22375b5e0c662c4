SELECT 'before';
source nested/first.sql
SELECT 'between, under the delimiter second.sql left' $$
DELIMITER ;
\. nested/second.sql
SELECT 'after' $$
DELIMITER ;
source nested/quits.sql
SELECT 'still here';
