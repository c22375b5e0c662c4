SELECT 'second';
DELIMITER $$
SELECT 'second, delimited' $$
