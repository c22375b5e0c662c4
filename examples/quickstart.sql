-- The quick start's script: a table and some rows, a SELECT in the middle
-- (its rows are read and dropped, and nothing after it is lost), a procedure
-- defined under DELIMITER, and inserts after them.
DROP TABLE IF EXISTS sabrel_quickstart;
DROP PROCEDURE IF EXISTS sabrel_quickstart_add;

CREATE TABLE sabrel_quickstart (
    id INT AUTO_INCREMENT PRIMARY KEY,
    city VARCHAR(40) NOT NULL,
    note VARCHAR(100)
) DEFAULT CHARSET=utf8mb4;

INSERT INTO sabrel_quickstart (city, note) VALUES ('Kraków', 'the first row');
INSERT INTO sabrel_quickstart (city, note) VALUES ('Gdańsk', 'a note; with a semicolon');

SELECT * FROM sabrel_quickstart;  # its rows come back to nobody

DELIMITER //
CREATE PROCEDURE sabrel_quickstart_add(IN new_city VARCHAR(40) CHARACTER SET utf8mb4)
BEGIN
    INSERT INTO sabrel_quickstart (city, note) VALUES (new_city, 'added by a procedure');
    SELECT COUNT(*) FROM sabrel_quickstart;
END//
DELIMITER ;

CALL sabrel_quickstart_add('Wrocław');
INSERT INTO sabrel_quickstart (city, note) VALUES ('Poznań', 'after the SELECT and the CALL');
