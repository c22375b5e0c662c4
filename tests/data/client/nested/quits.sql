SELECT 'quits';
quit
SELECT 'never';
