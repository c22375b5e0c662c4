SELECT 1;
SELECT 2 \q SELECT 'never';
SELECT 'never';
