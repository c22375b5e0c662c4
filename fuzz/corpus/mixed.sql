DELIMITER //
CREATE PROCEDURE p() BEGIN SELECT 'a;b'; /* c */ END//
DELIMITER ;
/*!40101 SET @a=1 */;
SELECT "q\"" -- x
# y
;